#pragma once

#include "platform/share_sheet.h"

#include <functional>

class FileDialogs;

/// On the desktop, sharing a document means: save it where the person chooses (under the proposed
/// name), then offer to open it in the default viewer ("Saved" with "Close" and "Open"; when no
/// viewer can open it, a dialog says so). Completes when the person is done; a file that cannot be
/// written fails with a KinfolioError.
class QtShareSheet : public ShareSheet
{
public:
    explicit QtShareSheet(FileDialogs& dialogs);

    QCoro::Task<void> share(QByteArray bytes, QString fileName) override;
    QCoro::Task<void> offerToOpen(QString path) override;

    /// Writes `bytes` to `path` atomically on a worker thread; throws KinfolioError on failure.
    static QCoro::Task<void> writeFile(QByteArray bytes, QString path);

    /// Replaces the default viewer (tests); the default opens the file with the desktop. It returns
    /// false when nothing could open the file.
    void setOpener(std::function<bool(const QString&)> opener) { m_open = std::move(opener); }

private:
    FileDialogs& m_dialogs;
    std::function<bool(const QString&)> m_open;
};
