#pragma once

#include "platform/platform.h"
#include "state/preference_store.h"

#include <functional>
#include <memory>

class FileDialogs;
class ImagePicker;
class DatePicker;
class ShareSheet;

/// The desktop's platform services, set up one by one at start-up. A service that fails to set up
/// is reported on the debug output and left out (its slot in platform() is null); start-up goes on.
class PlatformServices
{
public:
    /// Sets up every service; `makeStore` gives the preference store (the settings file by default).
    explicit PlatformServices(std::function<std::unique_ptr<PreferenceStore>()> makeStore);
    ~PlatformServices();

    Platform platform() const;
    /// The preference store; an in-memory one when the real one could not be set up.
    std::unique_ptr<PreferenceStore> takeStore();

private:
    std::unique_ptr<FileDialogs> m_fileDialogs;
    std::unique_ptr<ImagePicker> m_imagePicker;
    std::unique_ptr<DatePicker> m_datePicker;
    std::unique_ptr<ShareSheet> m_shareSheet;
    std::unique_ptr<PreferenceStore> m_store;
};
