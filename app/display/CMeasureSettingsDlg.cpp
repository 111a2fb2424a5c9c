#include "display/CMeasureSettingsDlg.h"

#include "core/NumberText.h"
#include "widgets/CNumEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cmath>

CMeasureSettingsDlg::CMeasureSettingsDlg(const QString& title, QWidget* parent)
    : QDialog(parent), m_form(new QFormLayout)
{
    setWindowTitle(title);
    setAccessibleName(title);
}

QLineEdit* CMeasureSettingsDlg::addField(const QString& label, const QString& text)
{
    auto* e = new QLineEdit(text, this);
    e->setAccessibleName(label);
    m_form->addRow(label, e);
    return e;
}

QComboBox* CMeasureSettingsDlg::addChoice(const QString& label)
{
    auto* c = new QComboBox(this);
    c->setAccessibleName(label);
    m_form->addRow(label, c);
    return c;
}

QCheckBox* CMeasureSettingsDlg::addCheck(const QString& text, bool checked)
{
    auto* b = new QCheckBox(text, this);
    b->setAccessibleName(text);
    b->setChecked(checked);
    m_form->addRow(b);
    return b;
}

bool CMeasureSettingsDlg::continuousUpdate() const
{
    return m_contUpd && m_contUpd->isChecked();
}

void CMeasureSettingsDlg::addNote(const QString& text)
{
    m_form->addRow(new QLabel(text, this));
}

void CMeasureSettingsDlg::addButtons()
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CMeasureSettingsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The form goes into the dialog last, so that its row labels follow the fields among the dialog's children.
    auto* box = new QVBoxLayout(this);
    box->addLayout(m_form);
    box->addWidget(buttons);
}

void CMeasureSettingsDlg::accept()
{
    if (takeFields())
        QDialog::accept();
}

void CMeasureSettingsDlg::showMessage(const std::string& text)
{
    CNumEdit::showMessage(this, text);
}

bool CMeasureSettingsDlg::readNumber(const QLineEdit* e, double& v)
{
    double d = 0;
    const std::string text = e->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toStdString();
    if (!vkit::parseDouble(text, d) || !std::isfinite(d))
        return false;
    v = d;
    return true;
}

bool CMeasureSettingsDlg::readInt(QLineEdit* e, long long lo, long long hi, long long& v)
{
    bool ok = false;
    v = e->text().trimmed().toLongLong(&ok);
    if (!ok || v < lo || v > hi) {
        showMessage("Please enter an integer between " + std::to_string(lo) + " and " + std::to_string(hi) + ".");
        e->setFocus();
        e->selectAll();
        return false;
    }
    return true;
}
