#pragma once

#include "database/history.h"
#include "database/records.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <optional>

class BusyOverlay;
class BusyScope;
class DropDownField;
class ImagePicker;
class MemberAddressField;
class MemberPhotoBox;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QPushButton;
class TextField;

/// What the member form holds when it is saved, read and tidied as it is stored: texts trimmed,
/// optional texts that are empty after trimming given as null.
struct MemberFormValues
{
    std::optional<qint64> code; ///< nothing when the code text is no whole number
    QString name;
    OptionalText familyName;
    OptionalText phoneNumber;
    OptionalText email;
    OptionalText address;
    OptionalText regionCode;
    OptionalText photo; ///< the stored photo form, or null
};

/// The content of the add / edit member dialog: the photo row (box, "Choose Photo", "Remove Photo"),
/// code and name, family name, phone and e-mail, address and region. It holds the form's photo and
/// region; nothing here writes to the database.
class MemberForm : public QWidget
{
    Q_OBJECT
public:
    /// A form filled from `existing` (edit; the code is disabled) or empty (add). `regions` fill the
    /// region drop-down in their order; `picker` may be null, which disables choosing a photo.
    MemberForm(std::optional<Member> existing, QList<Region> regions, ImagePicker* picker, QWidget* parent = nullptr);

    bool isEditing() const { return m_existing.has_value(); }
    const std::optional<Member>& existing() const { return m_existing; }

    /// The inputs as they would be stored.
    MemberFormValues values() const;

    /// The form's photo in stored form (null when there is none).
    const OptionalText& photo() const { return m_photo; }
    void setPhoto(const OptionalText& stored);
    /// Whether a chosen picture is still being converted (saving must wait for it).
    bool isConvertingPhoto() const { return m_converting; }

    /// Asks the image picker for a picture and, when it is a usable image, makes it the form's photo
    /// (converted off the UI thread while a busy layer covers the dialog). Cancel or an unusable file
    /// leave the photo as it was.
    QCoro::Task<void> pickPhoto();
    /// The form has no photo any more.
    void removePhoto();
    /// Shows the member's history under the fields (object name "memberHistory"): one line per
    /// entry, newest first, local time and what changed. Nothing is shown for an empty list.
    void setHistory(const QList<HistoryEntry>& entries);

Q_SIGNALS:
    void photoChanged();
    void convertingPhotoChanged(bool converting);
    /// pickPhoto() has ended: a photo taken, or nothing (cancelled, no image).
    void photoPickFinished();

private:
    QHBoxLayout* buildPhotoRow();
    void buildFields(QVBoxLayout* column);
    void fillFrom(const std::optional<Member>& existing);
    QCoro::Task<void> pickAndReport();
    /// Covers the dialog card with the busy layer for the life of the scope.
    BusyScope converting();
    void restyle();

    std::optional<Member> m_existing;
    QList<Region> m_regions;
    ImagePicker* m_picker;
    OptionalText m_photo;
    OptionalText m_regionCode;
    bool m_converting = false;

    MemberPhotoBox* m_photoBox = nullptr;
    QPushButton* m_choosePhoto = nullptr;
    QPushButton* m_removePhoto = nullptr;
    QLabel* m_photoNote = nullptr;
    TextField* m_code = nullptr;
    TextField* m_name = nullptr;
    TextField* m_familyName = nullptr;
    TextField* m_phone = nullptr;
    TextField* m_email = nullptr;
    MemberAddressField* m_address = nullptr;
    DropDownField* m_region = nullptr;
    BusyOverlay* m_overlay = nullptr;
};
