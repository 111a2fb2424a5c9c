// The frame of a measurement window's settings dialog ("Power spectrum
// settings", "Pulse Interval / Pulse Length Analysis Settings"): a form of
// labelled fields, each named for screen readers by its label, the
// "Continuous update" box, OK and Cancel. OK reads the fields through the
// family's takeFields(); the first check that fails shows its message
// (CNumEdit's message sink) and keeps the dialog open.
//
// A family's constructor adds its rows in order (addField, addChoice,
// addCheck, addContinuousUpdate, addNote), then addButtons().
#pragma once

#include <QDialog>
#include <QString>

#include <string>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLineEdit;

class CMeasureSettingsDlg : public QDialog {
    Q_OBJECT
public:
    // Closes with Accepted when the family took the fields.
    void accept() final;

protected:
    // `title` is the dialog's accessible name too.
    CMeasureSettingsDlg(const QString& title, QWidget* parent);

    QLineEdit* addField(const QString& label, const QString& text = QString());
    QComboBox* addChoice(const QString& label);
    QCheckBox* addCheck(const QString& text, bool checked);
    QCheckBox* addContinuousUpdate(bool on) { return m_contUpd = addCheck(QStringLiteral("Continuous update"), on); }
    bool continuousUpdate() const;
    void addNote(const QString& text);
    // After the last row (always: the form goes into the dialog with them).
    void addButtons();

    // The fields into the family's record; false (after its message) keeps the dialog open.
    virtual bool takeFields() = 0;

    void showMessage(const std::string& text);
    // A finite number (a decimal comma taken as a point), without a message.
    static bool readNumber(const QLineEdit* e, double& v);
    // The integer of `e` within [lo, hi]; false after the message, with the field focused and selected.
    bool readInt(QLineEdit* e, long long lo, long long hi, long long& v);

private:
    QFormLayout* m_form;  // the dialog's own from addButtons() on
    QCheckBox* m_contUpd = nullptr;
};
