#pragma once

#include "services/directory/publish_options.h"

#include <QWidget>

#include <optional>

class TextField;
class ToggleSwitch;

/// What an HTML directory leaves out and whether it is locked, chosen before it is made: one switch
/// per field, "Keep out of search engines", and "Lock with a passphrase" with the passphrase typed
/// twice. The switches show the remembered options; the passphrase is never remembered.
class PublishOptionsPanel : public QWidget
{
    Q_OBJECT
public:
    explicit PublishOptionsPanel(QWidget* parent = nullptr);

    PublishOptions options() const;
    void setOptions(const PublishOptions& options);

    bool lockChosen() const;
    /// The passphrase to lock with: nothing when no lock is chosen; throws KinfolioError when the two
    /// entries differ or the passphrase is too short.
    std::optional<QString> passphrase() const;
    /// Empties both passphrase fields.
    void clearPassphrase();

Q_SIGNALS:
    /// The person changed one of the remembered options.
    void optionsChanged();

private:
    ToggleSwitch* addSwitch(const char* objectName, const QString& text);

    QList<ToggleSwitch*> m_omit; ///< in the order of PublishOptions::omittableNames()
    ToggleSwitch* m_noIndex = nullptr;
    ToggleSwitch* m_lock = nullptr;
    QWidget* m_passphrases = nullptr;
    TextField* m_passphrase = nullptr;
    TextField* m_repeat = nullptr;
};
