#pragma once

#include "platform/image_picker.h"

class FileDialogs;

/// Lets the person choose one image file and yields its bytes; the file is read off the UI thread.
class QtImagePicker : public ImagePicker
{
public:
    explicit QtImagePicker(FileDialogs& dialogs);
    QCoro::Task<std::optional<QByteArray>> pickImage() override;

    /// The bytes of the file at `path` (read on a worker thread), or nothing when it cannot be read.
    static QCoro::Task<std::optional<QByteArray>> readFile(QString path);

private:
    FileDialogs& m_dialogs;
};
