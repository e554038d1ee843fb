// What assistive technology reads of every screen and form: the same accessible tree that Qt's
// bridge hands to a screen reader, walked in-process. Every control the keyboard can reach has a
// name and a role that says what it is; an open dialog is a dialog named after its title.

#include "gui/gui_test_support.h"
#include "gui/lists/list_test_support.h"
#include "screens/home_screen.h"
#include "screens/screen_factory.h"

#include <QAccessible>
#include <QPushButton>
#include <QSet>
#include <QTest>

using namespace ListTest;

namespace {

using Make = Screen* (*)(ScreenContext&);

// The failure text for one control, for example `QPushButton "dialogCancel"`; the quotes stay
// empty when no object name is set.
QString describe(const QWidget* w)
{
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
}

/// A control that Tab stops at: shown, enabled, taking focus by Tab, not passing it on to another.
bool reachable(const QWidget* w)
{
    // A control with a focus proxy is left out because the proxy takes the focus, and is judged by
    // itself when the walk meets it.
    return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
}

/// The problems of every reachable control under `iface`.
void walk(QAccessibleInterface* iface, QStringList& problems, int depth = 0)
{
    // The depth limit ends the recursion even if an interface were to lead back to one of its
    // ancestors.
    if (!iface || depth > 60)
        return;
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        // An invisible child is skipped with its whole subtree.
        if (!child || child->state().invisible)
            continue;
        // An interface may have no widget behind it, such as a row of a list. It is not judged
        // then, but the walk still goes down into it. The root itself is never judged, only what
        // lies below it.
        if (const auto* w = qobject_cast<const QWidget*>(child->object()); w && reachable(w)) {
            if (child->text(QAccessible::Name).trimmed().isEmpty())
                problems.append(describe(w) + QStringLiteral(" has no name"));
            const QAccessible::Role role = child->role();
            // These roles describe a container or nothing in particular; Client is what Qt reports
            // for a plain QWidget. A control without a name can fail here too and is then listed
            // twice.
            if (role == QAccessible::Client || role == QAccessible::NoRole || role == QAccessible::Grouping
                || role == QAccessible::Pane)
                problems.append(describe(w) + QStringLiteral(" has no role of a control"));
        }
        walk(child, problems, depth + 1);
    }
}

/// Every object the accessible tree under `iface` reaches.
void collect(QAccessibleInterface* iface, QSet<QObject*>& found, int depth = 0)
{
    // Skips the same subtrees and stops at the same depth as walk(), so both see the same tree.
    if (!iface || depth > 60)
        return;
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        if (!child || child->state().invisible)
            continue;
        found.insert(child->object());
        collect(child, found, depth + 1);
    }
}

// An empty list means that no problem was found; otherwise there is one entry per problem, in tree
// order.
QStringList problemsOf(QWidget* root)
{
    QStringList problems;
    walk(QAccessible::queryAccessibleInterface(root), problems);
    return problems;
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { GuiTest::isolate(); }

    void everyReachableControlIsNamed_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("openAddForm");
        // True opens the add form and checks that dialog; false checks the window with the screen
        // as it stands. Rows with true need a screen derived from ListScreenBase.
        const QList<std::pair<const char*, bool>> rows = {{"home", false}, {"dataManagement", false},
            {"regions", false}, {"regions", true}, {"relationships", true}, {"members", false}, {"members", true},
            {"memberFamilies", false}, {"memberFamilies", true}, {"printDirectory", false}, {"utilitySettings", false}};
        for (const auto& [screen, form] : rows)
            QTest::addRow("%s%s", screen, form ? ", add form" : "") << QString::fromLatin1(screen) << form;
    }

    void everyReachableControlIsNamed()
    {
        QFETCH(QString, screen);
        QFETCH(bool, openAddForm);
        // "home" has no entry: value() would return a null function for it, so the push below
        // leaves it out and the test takes the screen already on top.
        static const QHash<QString, Make> makers = {{QStringLiteral("dataManagement"), &ScreenFactory::dataManagement},
            {QStringLiteral("regions"), &ScreenFactory::regions},
            {QStringLiteral("relationships"), &ScreenFactory::relationships},
            {QStringLiteral("members"), &ScreenFactory::members},
            {QStringLiteral("memberFamilies"), &ScreenFactory::memberFamilies},
            {QStringLiteral("printDirectory"), &ScreenFactory::printDirectory},
            {QStringLiteral("utilitySettings"), &ScreenFactory::utilitySettings}};
        GuiTest::Harness h(actualMode());
        // result() waits for the insert, because the family member below needs the new id. All
        // records are stored before the screen is pushed, so its first load can find them.
        const qint64 anna = db(h)->insert(MembersCompanion::insert(1, QStringLiteral("Anna"))).result();
        db(h)->insert(MemberFamiliesCompanion::insert(anna, 101, QStringLiteral("Ben"))).waitForFinished();
        db(h)->insert(RegionsCompanion::insert(QStringLiteral("North"), QStringLiteral("N"))).waitForFinished();
        if (screen != QLatin1String("home"))
            h.push(makers.value(screen)(h.context()));
        Screen* shown = h.top();
        // Disabled or hidden controls are not judged, so a check made during loading could pass
        // over some of them.
        QTRY_VERIFY(!shown->isBusy());

        if (openAddForm) {
            auto* list = qobject_cast<ListScreenBase*>(shown);
            QVERIFY(list);
            QTRY_VERIFY(list->addButton()->isEnabled());
            QTest::mouseClick(list->addButton(), Qt::LeftButton);
            QTRY_VERIFY(h.dialog());
            ModalDialog* dialog = h.dialog();
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(dialog);
            // walk() starts below its root, so the dialog's own role and name are compared here.
            QCOMPARE(iface->role(), QAccessible::Dialog);
            QCOMPARE(iface->text(QAccessible::Name), dialog->title());
            const QStringList problems = problemsOf(dialog);
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));

            // From the window down, the dialog is there and the screen behind it is not; once the
            // dialog has closed the screen is back.
            QSet<QObject*> found;
            // The search starts at the window, since a walk from the dialog could not tell whether
            // the screen behind it is still exposed.
            collect(QAccessible::queryAccessibleInterface(h.window.get()), found);
            QVERIFY(found.contains(dialog));
            QVERIFY(found.contains(dialog->findChild<QPushButton*>(QStringLiteral("dialogCancel"))));
            QVERIFY(!found.contains(list->addButton()));
            QVERIFY(!found.contains(list->listView()));
            QVERIFY(h.answerDialog("dialogCancel"));
            QTRY_VERIFY(!h.dialog());
            // Emptied first, or the objects found while the dialog was open would still count.
            found.clear();
            collect(QAccessible::queryAccessibleInterface(h.window.get()), found);
            QVERIFY(found.contains(list->addButton()));
            // From here the dialog pointer is only looked up as an address, never dereferenced, as
            // the dialog has closed.
            QVERIFY(!found.contains(dialog));
            return;
        }
        const QStringList problems = problemsOf(h.window.get());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
