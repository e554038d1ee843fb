#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

/// Receives a finished document and its proposed file name and hands it on (on the desktop: saves it
/// where the person chooses and offers to open it). Completes when the person is done.
class ShareSheet
{
public:
    virtual ~ShareSheet() = default;
    virtual QCoro::Task<void> share(QByteArray bytes, QString fileName) = 0;

    /// A document that its service saved itself (a web page, written where the person chose) is at
    /// `path`: tell the person and offer to open it, as share() does after saving. Completes when the
    /// person is done; the default does nothing.
    virtual QCoro::Task<void> offerToOpen(QString path)
    {
        Q_UNUSED(path);
        co_return;
    }
};
