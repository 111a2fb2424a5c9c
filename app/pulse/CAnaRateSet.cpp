#include "pulse/CAnaRateSet.h"

#include "pulse/RateHistogram.h"

#include <QCheckBox>
#include <QLineEdit>

CAnaRateSet::CAnaRateSet(const VesRateParms& parms, bool thresholdAutomatic, QWidget* parent)
    : CMeasureSettingsDlg(QStringLiteral("Pulse Interval / Pulse Length Analysis Settings"), parent),
      m_parms(parms),
      m_thresholdAutomatic(thresholdAutomatic || parms.m_threshold <= 0)
{
    m_delay = addField(QStringLiteral("Detection delay time"), QString::number(parms.m_delay));
    m_auto = addCheck(QStringLiteral("Automatic calculation of settings below"), parms.m_autoCalc);
    m_start = addField(QStringLiteral("Histogram start time"), QString::number(parms.m_histStart));
    m_end = addField(QStringLiteral("Histogram end time"), QString::number(parms.m_histEnd));
    m_threshold = addField(QStringLiteral("Detection threshold %"),
                           m_thresholdAutomatic ? QString() : QString::number(rateThresholdToPercent(parms.m_threshold)));
    m_threshold->setPlaceholderText(QStringLiteral("automatic"));
    m_bars = addField(QStringLiteral("Number of histogram bars"), QString::number(parms.m_barAnt));
    addContinuousUpdate(parms.m_contUpd);
    addNote(QStringLiteral("Times above are expressed in milliseconds"));
    addButtons();
}

bool CAnaRateSet::takeFields()
{
    long long delay = 0, start = 0, end = 0, percent = 0, bars = 0;
    if (!readInt(m_delay, -2147483648LL, 2147483647LL, delay) || !readInt(m_start, 0, 999999, start) ||
        !readInt(m_end, 1, 999999, end))
        return false;
    const bool automaticThreshold = m_threshold->text().trimmed().isEmpty();
    if (!automaticThreshold && !readInt(m_threshold, 1, 100, percent))
        return false;
    if (!readInt(m_bars, 2, 1024, bars))
        return false;
    if (const auto msg = validateRateSettings(static_cast<std::int32_t>(start), static_cast<std::int32_t>(end),
                                              static_cast<std::int32_t>(bars))) {
        showMessage(*msg);
        return false;
    }
    m_parms.m_delay = static_cast<std::int32_t>(delay);
    m_parms.m_autoCalc = m_auto->isChecked();
    m_parms.m_histStart = static_cast<std::int32_t>(start);
    m_parms.m_histEnd = static_cast<std::int32_t>(end);
    m_parms.m_barAnt = static_cast<std::int32_t>(bars);
    m_parms.m_contUpd = continuousUpdate();
    m_thresholdAutomatic = automaticThreshold;
    m_parms.m_threshold = automaticThreshold ? -1 : RatePercentToThreshold(static_cast<int>(percent));
    return true;
}
