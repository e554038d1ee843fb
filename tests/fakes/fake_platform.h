/*
 * Replaces the platform's dialogs, pickers and share sheet in tests, so that code which waits for
 * a person runs through at once. A test queues answers, passes on the bundle from
 * FakePlatform::platform(), runs the code, and then looks at what was recorded.
 */
#pragma once

#include "platform/date_picker.h"
#include "platform/file_dialogs.h"
#include "platform/image_picker.h"
#include "platform/platform.h"
#include "platform/share_sheet.h"

#include <QList>

/// Scripted stand-ins for everything a person answers. Each records what it was asked and answers
/// from a queue (an empty queue answers "cancelled").

class FakeFileDialogs : public FileDialogs
{
public:
    struct Request
    {
        QString kind; ///< "save", "open" or "folder"
        QString title;
        QString proposedName;
        QStringList extensions;
    };
    QList<Request> requests;
    // One queue serves all three dialogs, so answers are used up in call order whatever the kind.
    // A queued std::nullopt cancels one dialog and lets later ones succeed.
    QList<std::optional<QString>> answers;

    // Nothing is awaited, so the task is already finished when the call returns.
    QCoro::Task<std::optional<QString>> saveFile(QString title, QString proposedName, QStringList extensions) override
    {
        requests.append({QStringLiteral("save"), title, proposedName, extensions});
        co_return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    }

    QCoro::Task<std::optional<QString>> openFile(QString title, QStringList extensions) override
    {
        requests.append({QStringLiteral("open"), title, QString(), extensions});
        co_return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    }

    QCoro::Task<std::optional<QString>> openFolder(QString title) override
    {
        requests.append({QStringLiteral("folder"), title, QString(), {}});
        co_return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    }
};

class FakeImagePicker : public ImagePicker
{
public:
    int calls = 0;
    QList<std::optional<QByteArray>> answers;

    QCoro::Task<std::optional<QByteArray>> pickImage() override
    {
        ++calls;
        co_return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    }
};

class FakeDatePicker : public DatePicker
{
public:
    // The bounds are only recorded: pickDate() returns a queued date even if it lies outside them.
    struct Request
    {
        QDate initial;
        QDate earliest;
        QDate latest;
    };
    QList<Request> requests;
    QList<std::optional<QDate>> answers;

    QCoro::Task<std::optional<QDate>> pickDate(QDate initial, QDate earliest, QDate latest) override
    {
        requests.append({initial, earliest, latest});
        co_return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    }
};

class FakeShareSheet : public ShareSheet
{
public:
    struct Shared
    {
        QByteArray bytes;
        QString fileName;
    };
    QList<Shared> shared;

    QCoro::Task<void> share(QByteArray bytes, QString fileName) override
    {
        shared.append({bytes, fileName});
        // Makes the function a coroutine, which its Task return type needs.
        co_return;
    }
};

/// All four fakes, and the Platform bundle that points at them.
struct FakePlatform
{
    FakeFileDialogs fileDialogs;
    FakeImagePicker imagePicker;
    FakeDatePicker datePicker;
    FakeShareSheet shareSheet;

    // The bundle points into this object, so the FakePlatform has to outlive it and stay where it
    // is. The pointers are matched by position.
    Platform platform() { return {&fileDialogs, &imagePicker, &datePicker, &shareSheet}; }
};
