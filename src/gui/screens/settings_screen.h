#pragma once

#include "screens/screen.h"
#include "state/app_settings.h"

#include <QCoroTask>

#include <memory>

class DropDownField;
class PhotoImport;
class QPushButton;
class Notice;
class ClickableCard;
class TextField;
class ToggleSwitch;
class QVBoxLayout;

/// The utilities and settings: the organisation name, dark mode and the date format of dates of
/// birth, and — in Actual mode only — the backup workbook: export, append, restore and the reset of
/// all data; and a folder of photos imported as members' photos. Follows the settings and the database mode while it is
/// shown.
class UtilitySettingsScreen : public Screen
{
    Q_OBJECT
public:
    explicit UtilitySettingsScreen(ScreenContext& context);
    /// Stops a photo import that is still running.
    ~UtilitySettingsScreen() override;

    /// The date-format choices, in the order the drop-down lists them.
    static const QStringList& dateFormats();

    /// Whether the workbook rows are offered: Actual mode (a mode still loading counts as Sample)
    /// and no operation running.
    bool workbookEnabled() const;

private:
    enum class ExcelAction { exportAll, append, restore };

    void buildOrganizationSection(QWidget* page, QVBoxLayout* column);
    void buildDisplaySection(QWidget* page, QVBoxLayout* column);
    void buildPhotoSection(QWidget* page, QVBoxLayout* column);
    void buildBackupSection(QWidget* page, QVBoxLayout* column);
    void showSettings();
    void showMode();
    void initFromSettings(const AppSettings& settings);

    QCoro::Task<void> saveOrgName();
    QCoro::Task<void> setDateFormat(QString format);
    QCoro::Task<void> toggleDarkMode();
    QCoro::Task<void> runExcel(ExcelAction action);
    QCoro::Task<void> confirmAndRestore();
    QCoro::Task<void> confirmAndReset();
    QCoro::Task<void> importPhotos();
    /// Stores the photos of the folder a backup wrote beside `workbook`, when there is one, and lists
    /// what became of each entry.
    QCoro::Task<void> importPhotosBeside(QString workbook);

    TextField* m_orgName = nullptr;
    QPushButton* m_saveOrgName = nullptr;
    ToggleSwitch* m_darkMode = nullptr;
    ClickableCard* m_dateFormatTile = nullptr;
    DropDownField* m_dateFormat = nullptr;
    Notice* m_sampleNotice = nullptr;
    ClickableCard* m_export = nullptr;
    ClickableCard* m_append = nullptr;
    ClickableCard* m_restore = nullptr;
    ClickableCard* m_reset = nullptr;
    ToggleSwitch* m_backupPhotos = nullptr;
    ClickableCard* m_importPhotos = nullptr;
    std::shared_ptr<PhotoImport> m_photoImport; ///< the import running, if any
    ClickableCard* m_import = nullptr;
    bool m_initialized = false;
};
