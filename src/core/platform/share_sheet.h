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
};
