/*
 * Gathers what to leave out of a published page and, if wanted, a passphrase for locking it. The
 * two are kept apart: options() and setOptions() carry the omissions and the search engine switch,
 * whose changes emit optionsChanged, while the passphrase is handed out only by passphrase(). The
 * omission switches sit in a list and are known by position alone.
 */
#include "screens/publish_options_panel.h"

#include "services/directory/page_lock.h"
#include "theme/theme.h"
#include "utils/kinfolio_error.h"
#include "widgets/text_field.h"
#include "widgets/toggle_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

PublishOptionsPanel::PublishOptionsPanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("publishOptions"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* heading = new QLabel(QStringLiteral("Before publishing"), this);
    heading->setProperty("kfRole", QStringLiteral("sectionHeader"));
    column->addWidget(heading);

    // The order is binding: m_omit is addressed by index, so this table,
    // PublishOptions::omittableNames() and the flags in setOptions() must agree. Index 1 is the
    // phone switch here and options.omitPhone there; swapping two rows would leave out the wrong
    // data without any error.
    const QList<std::pair<const char*, QString>> omitted = {
        {"omitDob", QStringLiteral("Leave out dates of birth")},
        {"omitPhone", QStringLiteral("Leave out phone numbers")},
        {"omitAddress", QStringLiteral("Leave out addresses")},
        {"omitEmail", QStringLiteral("Leave out e-mail addresses")},
        {"omitPhoto", QStringLiteral("Leave out photos")},
        {"omitFamily", QStringLiteral("Leave out family tables")},
    };
    for (const auto& [objectName, text] : omitted)
        m_omit.append(addSwitch(objectName, text));
    m_noIndex = addSwitch("noIndex", QStringLiteral("Keep out of search engines"));
    for (ToggleSwitch* toggle : std::as_const(m_omit))
        connect(toggle, &ToggleSwitch::toggled, this, &PublishOptionsPanel::optionsChanged);
    connect(m_noIndex, &ToggleSwitch::toggled, this, &PublishOptionsPanel::optionsChanged);

    // The lock is not connected to optionsChanged, so turning it on or off does not cause the
    // options to be saved.
    m_lock = addSwitch("lockPage", QStringLiteral("Lock with a passphrase"));
    m_passphrases = new QWidget(this);
    auto* fields = new QVBoxLayout(m_passphrases);
    fields->setContentsMargins(0, 6, 0, 0);
    fields->setSpacing(10);
    m_passphrase = new TextField(QStringLiteral("Passphrase"), m_passphrases);
    m_passphrase->setObjectName(QStringLiteral("passphrase"));
    m_passphrase->setNote(QStringLiteral("At least %1 characters. It is not saved anywhere: keep it safe.")
                              .arg(PageKey::minimumPassphraseLength));
    m_repeat = new TextField(QStringLiteral("Passphrase again"), m_passphrases);
    m_repeat->setObjectName(QStringLiteral("passphraseRepeat"));
    for (TextField* field : {m_passphrase, m_repeat}) {
        field->lineEdit()->setEchoMode(QLineEdit::Password);
        field->setInputHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
        fields->addWidget(field);
    }
    column->addWidget(m_passphrases);
    m_passphrases->setVisible(false);
    // Switching the lock off also empties both fields, so switching it on again starts with no
    // passphrase.
    connect(m_lock, &ToggleSwitch::toggled, this, [this](bool on) {
        m_passphrases->setVisible(on);
        if (on)
            m_passphrase->lineEdit()->setFocus();
        else
            clearPassphrase();
    });
}

ToggleSwitch* PublishOptionsPanel::addSwitch(const char* objectName, const QString& text)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 2, 0, 2);
    auto* label = new QLabel(text, this);
    label->setFont(Theme::font(FontSize::small));
    label->setWordWrap(true);
    auto* toggle = new ToggleSwitch(this);
    toggle->setObjectName(QString::fromLatin1(objectName));
    toggle->setAccessibleName(text);
    label->setBuddy(toggle);
    row->addWidget(label, 1);
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
    return toggle;
}

// Passes the name at the index of each switch that is on to omit(); with only the second switch
// on, names.at(1) is the single omission.
PublishOptions PublishOptionsPanel::options() const
{
    PublishOptions options;
    const QStringList names = PublishOptions::omittableNames();
    for (qsizetype i = 0; i < names.size(); ++i)
        if (m_omit.at(i)->isChecked())
            options.omit(names.at(i));
    options.noIndex = m_noIndex->isChecked();
    return options;
}

void PublishOptionsPanel::setOptions(const PublishOptions& options)
{
    const QList<bool> flags{options.omitDateOfBirth, options.omitPhone, options.omitAddress, options.omitEmail,
        options.omitPhoto, options.omitFamily};
    // Silences the panel's own signal, through which the switches are forwarded, so that showing
    // stored options is not taken for a change.
    const QSignalBlocker quiet(this);
    for (qsizetype i = 0; i < flags.size(); ++i)
        m_omit.at(i)->setChecked(flags.at(i));
    m_noIndex->setChecked(options.noIndex);
}

bool PublishOptionsPanel::lockChosen() const
{
    return m_lock->isChecked();
}

// Has three outcomes: nothing when the lock is off, the text when it is acceptable and repeated
// exactly, and otherwise a KinfolioError whose message is shown to the person. The rule check
// comes first, so an unacceptable passphrase is reported as such even when the repeat differs too.
// The comparison is case-sensitive.
std::optional<QString> PublishOptionsPanel::passphrase() const
{
    if (!lockChosen())
        return std::nullopt;
    const QString typed = m_passphrase->text();
    const QString problem = PageKey::passphraseProblem(typed);
    if (!problem.isEmpty())
        throw KinfolioError(problem);
    if (typed != m_repeat->text())
        throw KinfolioError(QStringLiteral("The two passphrases are not the same."));
    return typed;
}

void PublishOptionsPanel::clearPassphrase()
{
    m_passphrase->setText(QString());
    m_repeat->setText(QString());
}
