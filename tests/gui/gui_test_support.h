#pragma once

// Shared pieces of the offscreen GUI tests: an AppState on a scriptable in-memory preference store
// and a database path in a temporary folder, the scripted platform fakes, and a host window with the
// navigation stack and message bar that screens expect.

#include "fakes/fake_platform.h"
#include "fakes/memory_preference_store.h"
#include "kinfolio_app.h"
#include "screens/navigator.h"
#include "screens/screen.h"
#include "state/app_state.h"
#include "widgets/modal_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace GuiTest {

/// Call first in initTestCase(): tests never touch the real user's settings or documents.
inline void isolate()
{
    QStandardPaths::setTestModeEnabled(true);
}

/// One run of the application for one test: the store (inspect and script it through `store`), the
/// state, the fakes and the main window. Build it before the first event loop of the test.
struct Harness
{
    QTemporaryDir dataDir;
    MemoryPreferenceStore* store = nullptr; ///< owned by `state`
    std::unique_ptr<AppState> state;
    FakePlatform fakes;
    std::unique_ptr<KinfolioApp> window;

    /// `prepare` may fill the store before anything reads it.
    explicit Harness(const std::function<void(MemoryPreferenceStore&)>& prepare = {})
    {
        auto owned = std::make_unique<MemoryPreferenceStore>();
        store = owned.get();
        if (prepare)
            prepare(*store);
        const QString dbPath = dataDir.filePath(QStringLiteral("kinfolio.db"));
        state = std::make_unique<AppState>(std::move(owned), [dbPath] { return dbPath; });
        window = std::make_unique<KinfolioApp>(*state, fakes.platform());
        window->setThemeAnimation(false);
        window->resize(900, 760);
        window->show();
        QApplication::setActiveWindow(window.get());
    }

    ~Harness()
    {
        window.reset();
        state.reset();
    }

    ScreenContext& context() { return window->context(); }
    Navigator& navigator() { return window->navigator(); }
    Screen* top() { return navigator().top(); }

    /// Pushes `screen` (made with context()) and waits until it is shown.
    template <typename S> S* push(S* screen)
    {
        navigator().push(screen);
        QTest::qWaitForWindowExposed(window.get());
        return screen;
    }

    /// The dialog open on top of the window, if any.
    ModalDialog* dialog() { return ModalDialog::topOpen(window.get()); }

    /// Presses a button of the open dialog by object name ("dialogConfirm", "dialogCancel").
    bool answerDialog(const char* buttonName)
    {
        ModalDialog* d = dialog();
        if (!d)
            return false;
        auto* button = d->findChild<QAbstractButton*>(QString::fromLatin1(buttonName));
        if (!button)
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }
};

/// The first child of `root` of type T whose object name is `name`, or whose text is `name` for buttons.
template <typename T> T* find(QObject* root, const QString& name)
{
    if (auto* byName = root->findChild<T*>(name))
        return byName;
    const auto all = root->findChildren<T*>();
    for (T* w : all) {
        if constexpr (std::is_base_of_v<QAbstractButton, T>) {
            if (w->text() == name)
                return w;
        }
    }
    return nullptr;
}

} // namespace GuiTest
