/*
 * Holds the application's colour set and turns it into a Qt font, palette and stylesheet. A
 * ThemeColors filled by light() or dark() goes to apply(), which stores it as the current set,
 * derives the palette and stylesheet from it and finally emits ThemeNotifier::changed. Standard
 * widgets take their look from those two, while widgets such as SettingsTile read current() and
 * restyle themselves on the signal. Colours copied out of current() earlier, into a label's
 * stylesheet or a calendar's formats, stay as they were until their owner sets them again.
 */
#include "theme/theme.h"

#include "utils/brand_palette.h"
#include "widgets/modal_dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QFontDatabase>
#include <QStyle>
#include <QStyleFactory>
#include <QTextCharFormat>

namespace {

// The one stored colour set, light until the first apply(). As a function-local static it is built
// on first use, so it does not depend on the order in which static objects are initialised. The
// only writer is apply(); callers outside get the const reference from current().
ThemeColors& currentColors()
{
    static ThemeColors colors = Theme::light();
    return colors;
}

// The lookup runs once and its answer is kept for the rest of the process. The QApplication must
// exist and the directory's fonts must be registered before the first call, or the fallback stays
// in use even if Noto Sans turns up later.
QString family()
{
    // Noto Sans is installed with the directory's fonts; the default family is the fallback.
    static const QString name = QFontDatabase::families().contains(QStringLiteral("Noto Sans"))
        ? QStringLiteral("Noto Sans")
        : QApplication::font().family();
    return name;
}

} // namespace

// Sets the same fields as dark(), so a field added to one needs a value in the other. Colours also
// work in pairs: onPrimary is the text on primary, onInfoBar the text on infoBar. Changing one
// half of a pair means checking the contrast with the other.
ThemeColors Theme::light()
{
    ThemeColors c;
    c.dark = false;
    c.primary = QColor(0x00, 0x6A, 0x60);
    c.onPrimary = Qt::white;
    c.primaryContainer = QColor(0x9E, 0xF2, 0xE4);
    c.onPrimaryContainer = QColor(0x00, 0x20, 0x1C);
    // The stylesheet writes white literally for the app bar buttons and the calendar's navigation
    // buttons, so this colour has to stay dark enough for white text in both themes.
    c.appBar = QColor::fromRgb(BrandPalette::teal);
    c.onAppBar = Qt::white;
    c.background = QColor(0xF4, 0xFB, 0xF8);
    c.surface = Qt::white;
    c.surfaceHigh = QColor(0xE6, 0xEF, 0xEC);
    c.onSurface = QColor(0x1A, 0x1A, 0x2E);
    c.onSurfaceVariant = QColor(0x5F, 0x6B, 0x68);
    c.outline = QColor(0x8A, 0x94, 0x91);
    c.outlineVariant = QColor(0xD8, 0xE0, 0xDD);
    c.error = QColor(0xC6, 0x28, 0x28);
    c.onError = Qt::white;
    c.success = QColor(0x2E, 0x7D, 0x32);
    c.onSuccess = Qt::white;
    c.errorBar = QColor(0xC6, 0x28, 0x28); // white on it: 5.6:1
    c.successBar = QColor(0x2E, 0x7D, 0x32); // white on it: 5.1:1
    // The info bar reverses the theme: dark with light text here, light with dark text in dark().
    // Tooltips use the same pair, through both the palette and the stylesheet.
    c.infoBar = QColor(0x2D, 0x31, 0x30);
    c.onInfoBar = QColor(0xEF, 0xF1, 0xEF);
    c.focusRing = QColor(0x1A, 0x1A, 0x2E);
    c.weekendText = QColor(0xC6, 0x28, 0x28); // on white: 5.6:1
    c.otherMonthText = QColor(0x9A, 0xA3, 0xA0); // on white: 2.5:1, plainly lighter than the month's days
    c.amberBackground = QColor(0xFF, 0xF8, 0xE1);
    c.amberBorder = QColor(0xFF, 0xC1, 0x07);
    c.amberText = QColor(0x8A, 0x5A, 0x00);
    c.infoBackground = QColor(0xE3, 0xF2, 0xFD);
    c.infoBorder = QColor(0x90, 0xCA, 0xF9);
    c.infoText = QColor(0x0D, 0x47, 0xA1);
    c.warningBackground = QColor(0xFE, 0xF2, 0xE6);
    // The fourth value is alpha: 0x59 is 89 of 255, about 35 percent, so the border mixes with
    // whatever lies beneath it.
    c.warningBorder = QColor(0xF5, 0x7C, 0x00, 0x59);
    c.warningText = QColor(0xB3, 0x40, 0x00);
    c.scrim = QColor(0, 0, 0, 0x66);
    c.shadow = QColor(0, 0, 0, 0x30);
    return c;
}

ThemeColors Theme::dark()
{
    ThemeColors c;
    c.dark = true;
    // The roles swap compared with light(): primary is the bright shade here and the text on it is
    // dark.
    c.primary = QColor(0x53, 0xDB, 0xC9);
    c.onPrimary = QColor(0x00, 0x37, 0x31);
    c.primaryContainer = QColor(0x00, 0x50, 0x48);
    c.onPrimaryContainer = QColor(0x74, 0xF8, 0xE5);
    c.appBar = QColor(0x00, 0x4D, 0x40);
    c.onAppBar = Qt::white;
    c.background = QColor(0x10, 0x15, 0x14);
    c.surface = QColor(0x1B, 0x21, 0x20);
    c.surfaceHigh = QColor(0x27, 0x2E, 0x2C);
    c.onSurface = QColor(0xDE, 0xE4, 0xE1);
    c.onSurfaceVariant = QColor(0xA9, 0xB5, 0xB1);
    c.outline = QColor(0x7C, 0x87, 0x84);
    c.outlineVariant = QColor(0x34, 0x3D, 0x3B);
    // Lighter than errorBar, unlike in light(), where the two are equal. The stylesheet uses error
    // for text on the surface and errorBar as the fill under white text, so they cannot be merged.
    c.error = QColor(0xE5, 0x48, 0x48);
    c.onError = Qt::white;
    c.success = QColor(0x38, 0x8E, 0x3C);
    c.onSuccess = Qt::white;
    c.errorBar = QColor(0xC6, 0x28, 0x28); // white on it: 5.6:1
    c.successBar = QColor(0x2E, 0x7D, 0x32); // white on it: 5.1:1
    c.infoBar = QColor(0xDE, 0xE4, 0xE1);
    c.onInfoBar = QColor(0x2B, 0x32, 0x30);
    c.focusRing = QColor(0xFF, 0xFF, 0xFF);
    c.weekendText = QColor(0xFF, 0x8A, 0x80); // on the dark surface: 7.2:1
    c.otherMonthText = QColor(0x6E, 0x78, 0x75); // on the dark surface: 3.2:1, plainly darker than the month's days
    c.amberBackground = QColor(0x3A, 0x2F, 0x0B);
    c.amberBorder = QColor(0xB2, 0x8A, 0x00);
    c.amberText = QColor(0xFF, 0xD5, 0x4F);
    // Translucent here but opaque in light(): 0x29 is 41 of 255, about 16 percent, so the visible
    // shade depends on the surface behind it.
    c.infoBackground = QColor(0x19, 0x76, 0xD2, 0x29);
    c.infoBorder = QColor(0x19, 0x76, 0xD2, 0x8C);
    c.infoText = QColor(0xD6, 0xE9, 0xFB);
    c.warningBackground = QColor(0xF5, 0x7C, 0x00, 0x29);
    c.warningBorder = QColor(0xF5, 0x7C, 0x00, 0x59);
    c.warningText = QColor(0xFF, 0xB7, 0x4D);
    // Alpha 0x99 is 60 percent, against 40 percent (0x66) in light().
    c.scrim = QColor(0, 0, 0, 0x99);
    c.shadow = QColor(0, 0, 0, 0x70);
    return c;
}

// The reference stays valid across apply(), which overwrites the same object, so a held reference
// shows the new colours while a copy does not.
const ThemeColors& Theme::current()
{
    return currentColors();
}

// An opaque colour becomes hex, such as #006a60. Otherwise alpha is written as a whole number from
// 0 to 255, the form Qt stylesheets accept: the light onSurface at 0.38 opacity becomes rgba(26,
// 26, 46, 97).
QString Theme::css(const QColor& color)
{
    if (color.alpha() == 255)
        return color.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

// Replaces the alpha the colour already had instead of multiplying it. `opacity` runs from 0 to 1,
// and the caller's colour is untouched because the argument is a copy.
QColor Theme::withAlpha(QColor color, double opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

// The size is in pixels, not points, so it does not vary with the screen's reported DPI; it must
// be greater than zero.
QFont Theme::font(int pixelSize, QFont::Weight weight)
{
    QFont f(family());
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

// Changes only the foreground of Saturday's format and then gives Sunday the same format,
// replacing whatever Sunday had. The calendar keeps its own copy of the colour, so call this again
// after a theme change.
void Theme::styleCalendar(QCalendarWidget* calendar)
{
    QTextCharFormat weekend = calendar->weekdayTextFormat(Qt::Saturday);
    weekend.setForeground(current().weekendText);
    calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
}

QPalette Theme::palette(const ThemeColors& c)
{
    QPalette p;
    p.setColor(QPalette::Window, c.background);
    p.setColor(QPalette::WindowText, c.onSurface);
    p.setColor(QPalette::Base, c.surface);
    p.setColor(QPalette::AlternateBase, c.surfaceHigh);
    p.setColor(QPalette::Text, c.onSurface);
    p.setColor(QPalette::Button, c.surface);
    p.setColor(QPalette::ButtonText, c.onSurface);
    p.setColor(QPalette::BrightText, c.error);
    p.setColor(QPalette::Highlight, c.primary);
    p.setColor(QPalette::HighlightedText, c.onPrimary);
    p.setColor(QPalette::Link, c.primary);
    p.setColor(QPalette::PlaceholderText, c.onSurfaceVariant);
    p.setColor(QPalette::ToolTipBase, c.infoBar);
    p.setColor(QPalette::ToolTipText, c.onInfoBar);
    p.setColor(QPalette::Light, c.surfaceHigh);
    p.setColor(QPalette::Midlight, c.outlineVariant);
    p.setColor(QPalette::Mid, c.outline);
    p.setColor(QPalette::Dark, c.outline);
    p.setColor(QPalette::Shadow, c.shadow);
    // The calls above set a role for all colour groups, disabled included, so these overrides have
    // to come after them.
    const QColor disabledText = withAlpha(c.onSurface, 0.38);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Base, c.background);
    return p;
}

// Rules select widgets by object name or by the kfRole property; a role changed after a widget is
// polished needs the widget polished again. Focus rules trade padding for border so that text does
// not shift: a line edit goes from 1px border and 10px padding to 2px and 9px, 11px either way.
// Keep that sum when changing one of them. The @ names are placeholders filled in below.
QString Theme::styleSheet(const ThemeColors& c)
{
    // One stylesheet for the standard widgets. Widgets of our own paint themselves from current().
    QString s = QStringLiteral(R"(
QWidget { color: @onSurface; }
QMainWindow, QWidget#screenBody, QStackedWidget#navigationStack { background: @background; }
QScrollArea, QScrollArea > QWidget > QWidget#scrollContent, QWidget#dialogContent { background: transparent; border: none; }
QLabel { background: transparent; }
QLabel[kfRole="secondary"] { color: @onSurfaceVariant; }
QLabel[kfRole="headline"] { color: @primary; }
QLabel[kfRole="sectionHeader"] { color: @onSurfaceVariant; font-size: 12px; font-weight: 700; }
QLabel[kfRole="dialogTitle"] { font-size: 20px; }
QFrame#dialogCard { background: @surface; border-radius: @dialogRadius; border: 1px solid @outlineVariant; }
QLabel#dialogText { color: @onSurfaceVariant; }
QToolTip { background: @infoBar; color: @onInfoBar; border: none; padding: 4px 8px; border-radius: 4px; }

QPushButton { border: 2px solid transparent; border-radius: 20px; padding: 7px 20px; font-weight: 600;
              background: transparent; color: @primary; min-height: 20px; outline: none; }
QPushButton:hover { background: @primaryHover; }
QPushButton:pressed { background: @primaryPressed; }
QPushButton:disabled { color: @disabledText; }
QPushButton[kfRole="filled"] { background: @primary; color: @onPrimary; }
QPushButton[kfRole="filled"]:hover { background: @primaryLight; }
QPushButton[kfRole="filled"]:disabled { background: @disabledFill; color: @disabledText; }
QPushButton[kfRole="destructive"] { background: @errorBar; color: #ffffff; }
QPushButton[kfRole="destructive"]:hover { background: @errorLight; }
QPushButton[kfRole="outlined"] { border: 1px solid @outline; padding: 8px 21px; }
QPushButton[kfRole="danger"] { color: @error; padding: 7px 10px; }
QPushButton[kfRole="danger"]:hover { background: @errorHover; }
QPushButton:focus { border: 2px solid @focusRing; }
QPushButton[kfRole="outlined"]:focus { border: 2px solid @focusRing; padding: 7px 20px; }

QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDateEdit {
    background: @surface; border: 1px solid @outline; border-radius: 6px; padding: 10px;
    selection-background-color: @primary; selection-color: @onPrimary; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus { border: 2px solid @primary; padding: 9px; }
QLineEdit:disabled { color: @disabledText; border-color: @outlineVariant; }
QLineEdit[kfRole="bare"], QComboBox[kfRole="bare"], QPlainTextEdit[kfRole="bare"] {
    background: transparent; border: none; padding: 0px; }
QLineEdit[kfRole="bare"]:focus, QPlainTextEdit[kfRole="bare"]:focus { border: none; padding: 0px; }
QLineEdit[kfRole="search"] { border-radius: 24px; padding: 8px 12px; background: @surfaceHigh; border: 1px solid transparent; }
QLineEdit[kfRole="search"]:focus { border: 2px solid @primary; padding: 7px 11px; }

QComboBox { background: @surface; border: 1px solid @outline; border-radius: 6px; padding: 8px 10px;
    combobox-popup: 0; }
QComboBox::drop-down { border: none; width: 24px; }
QComboBox::down-arrow { width: 0px; height: 0px; border-left: 5px solid transparent; border-right: 5px solid transparent;
    border-top: 6px solid @onSurfaceVariant; }
QComboBox[kfRole="bare"]::drop-down { border: none; width: 0px; }
QComboBox[kfRole="bare"]::down-arrow { image: none; border: none; }
QComboBox QAbstractItemView { background: @surface; border: 1px solid @outlineVariant; padding: 4px;
    selection-background-color: @primary; selection-color: @onPrimary; outline: none; }

QListView, QTreeView, QTableView { background: @surface; border: none; outline: none;
    selection-background-color: @primaryHover; selection-color: @onSurface; }
QListView#suggestionList { background: @surface; border: 1px solid @outline; padding: 0px;
    selection-background-color: @primary; selection-color: @onPrimary; }
QListView#suggestionList::item { padding: 3px 8px; }

QToolButton[kfRole="appBarAction"], QToolButton[kfRole="appBarBack"] { color: #ffffff; background: transparent;
    border: 2px solid transparent; border-radius: 18px; padding: 4px 10px; font-weight: 600; outline: none; }
QToolButton[kfRole="appBarBack"] { padding: 4px; }
QToolButton[kfRole="appBarAction"]:focus, QToolButton[kfRole="appBarBack"]:focus { border: 2px solid #ffffff; }
QToolButton[kfRole="appBarAction"]:hover, QToolButton[kfRole="appBarBack"]:hover { background: rgba(255, 255, 255, 36); }
QToolButton[kfRole="appBarAction"]:pressed, QToolButton[kfRole="appBarBack"]:pressed { background: rgba(255, 255, 255, 60); }
QToolButton[kfRole="appBarAction"]:disabled { color: rgba(255, 255, 255, 120); }
QToolButton[kfRole="icon"] { background: transparent; border: 2px solid transparent; border-radius: 18px;
    padding: 4px; outline: none; }
QToolButton[kfRole="icon"]:hover { background: @primaryHover; }
QToolButton[kfRole="icon"]:focus { border: 2px solid @focusRing; }
QCheckBox::indicator { width: 18px; height: 18px; }

QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: @scrollHandle; border-radius: 3px; min-height: 32px; }
QScrollBar::handle:vertical:hover { background: @outline; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle:horizontal { background: @scrollHandle; border-radius: 3px; min-width: 32px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }

QMenu { background: @surface; border: 1px solid @outlineVariant; padding: 4px; }
QMenu::item { padding: 6px 20px; border-radius: 4px; }
QMenu::item:selected { background: @primaryHover; }

QCalendarWidget QWidget#qt_calendar_navigationbar { background: @appBar; }
QCalendarWidget QToolButton { color: #ffffff; background: transparent; padding: 4px 8px; font-weight: 600; }
QCalendarWidget QAbstractItemView { selection-background-color: @primary; selection-color: @onPrimary; }
QCalendarWidget QAbstractItemView:disabled { color: @otherMonthText; }
)");
    // Order matters, because each name is replaced as plain text: a longer name must come before
    // any name it starts with. If @surface came before @surfaceHigh, the latter would turn into
    // #ffffffHigh in the light theme. The hover shade @primaryLight uses a smaller factor in the
    // dark theme: the brightest channel there is 219, and 112 percent gives 245, while 125 percent
    // would pass 255 and make lighter() wash out the colour.
    const QList<std::pair<QString, QString>> vars = {
        {QStringLiteral("@onSurfaceVariant"), css(c.onSurfaceVariant)},
        {QStringLiteral("@onSurface"), css(c.onSurface)},
        {QStringLiteral("@family"), family()},
        {QStringLiteral("@dialogRadius"), QString::number(ModalDialog::cardRadius) + QStringLiteral("px")},
        {QStringLiteral("@background"), css(c.background)},
        {QStringLiteral("@surfaceHigh"), css(c.surfaceHigh)},
        {QStringLiteral("@surface"), css(c.surface)},
        {QStringLiteral("@primaryHover"), css(withAlpha(c.primary, 0.10))},
        {QStringLiteral("@primaryPressed"), css(withAlpha(c.primary, 0.18))},
        {QStringLiteral("@primaryLight"), css(c.dark ? c.primary.lighter(112) : c.primary.lighter(125))},
        {QStringLiteral("@onPrimary"), css(c.onPrimary)},
        {QStringLiteral("@primary"), css(c.primary)},
        {QStringLiteral("@disabledText"), css(withAlpha(c.onSurface, 0.38))},
        {QStringLiteral("@disabledFill"), css(withAlpha(c.onSurface, 0.12))},
        {QStringLiteral("@errorLight"), css(c.errorBar.lighter(115))},
        {QStringLiteral("@errorBar"), css(c.errorBar)},
        {QStringLiteral("@focusRing"), css(c.focusRing)},
        {QStringLiteral("@otherMonthText"), css(c.otherMonthText)},
        {QStringLiteral("@errorHover"), css(withAlpha(c.error, 0.10))},
        {QStringLiteral("@error"), css(c.error)},
        {QStringLiteral("@outlineVariant"), css(c.outlineVariant)},
        {QStringLiteral("@outline"), css(c.outline)},
        {QStringLiteral("@infoBar"), css(c.infoBar)},
        {QStringLiteral("@onInfoBar"), css(c.onInfoBar)},
        {QStringLiteral("@scrollHandle"), css(withAlpha(c.onSurfaceVariant, 0.45))},
        {QStringLiteral("@appBar"), css(c.appBar)},
    };
    // Replaces every occurrence, matching case, so @primary leaves @onPrimary alone. A placeholder
    // with no entry in the list would stay in the stylesheet as written.
    for (const auto& [key, value] : vars)
        s.replace(key, value);
    return s;
}

void Theme::apply(const ThemeColors& colors)
{
    // Stored first, because widgets restyled or repainted by the steps below read current().
    // Without a QApplication the colours are still kept, but nothing is styled and no signal is
    // sent.
    currentColors() = colors;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    // Fusion draws the same on every desktop, so the theme never picks up the system's colours.
    if (QApplication::style()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setFont(font(FontSize::bodyMedium));
    QApplication::setPalette(palette(colors));
    app->setStyleSheet(styleSheet(colors));
    // Sent last, so that slots such as SettingsTile::restyle() find the new colours, font, palette
    // and stylesheet already in place.
    Q_EMIT ThemeNotifier::instance().changed();
}

// Created on first use and shared by the whole process, so a widget can connect to it before the
// first apply().
ThemeNotifier& ThemeNotifier::instance()
{
    static ThemeNotifier notifier;
    return notifier;
}
