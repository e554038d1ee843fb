#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPalette>
#include <QString>

/// The colours of one theme: a Material 3 scheme derived from the teal seed #00796B, plus the few
/// fixed colours of the application (app bar, body text, the amber of Sample mode, the accents).
struct ThemeColors
{
    bool dark = false;

    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;

    QColor appBar;
    QColor onAppBar;

    QColor background; ///< behind the screens
    QColor surface; ///< cards, dialogs, inputs
    QColor surfaceHigh; ///< hovered or pressed surfaces, tiles
    QColor onSurface; ///< body text
    QColor onSurfaceVariant; ///< secondary (grey) text and icons
    QColor outline; ///< input borders
    QColor outlineVariant; ///< separators, card borders

    QColor error; ///< error text and outlines on the surface
    QColor onError;
    QColor success;
    QColor onSuccess;
    QColor errorBar; ///< the message bar of an error: white text on it reads at 4.5:1 or better
    QColor successBar; ///< the message bar of a success, same contrast
    QColor infoBar; ///< the message bar's default colour
    QColor onInfoBar;
    QColor focusRing; ///< the ring around the control that has the keyboard focus
    QColor weekendText; ///< Saturdays and Sundays in the calendar
    QColor otherMonthText; ///< days of the months before and after, filling the calendar's grid

    QColor amberBackground; ///< notices of Sample mode
    QColor amberBorder;
    QColor amberText;
    QColor infoBackground; ///< notices that explain (blue)
    QColor infoBorder;
    QColor infoText;
    QColor warningBackground; ///< notices that ask for a step first (orange)
    QColor warningBorder;
    QColor warningText;

    QColor scrim; ///< under dialogs
    QColor shadow; ///< card elevation
};

/// Accent colours that the screens name; the same in both themes.
namespace Accent {
inline const QColor deepOrange{0xFF, 0x57, 0x22};
inline const QColor blueGrey{0x60, 0x7D, 0x8B};
inline const QColor indigo{0x3F, 0x51, 0xB5};
inline const QColor deepPurple{0x67, 0x3A, 0xB7};
inline const QColor brown{0x79, 0x55, 0x48};
inline const QColor blue{0x19, 0x76, 0xD2};
inline const QColor red{0xD3, 0x2F, 0x2F};
inline const QColor green{0x38, 0x8E, 0x3C};
inline const QColor orange{0xF5, 0x7C, 0x00};
inline const QColor purple{0x8E, 0x24, 0xAA};
/// Text and icons on a surface filled with an accent.
inline const QColor onAccent{0xFF, 0xFF, 0xFF};
} // namespace Accent

/// Font sizes in device-independent pixels.
namespace FontSize {
inline constexpr int appBarTitle = 16;
inline constexpr int bodyLarge = 15;
inline constexpr int bodyMedium = 14;
inline constexpr int small = 12;
} // namespace FontSize

/// The application's themes. Custom-painted widgets read Theme::current() in paintEvent; everything
/// else follows the palette and the application stylesheet that apply() installs.
class Theme
{
public:
    static ThemeColors light();
    static ThemeColors dark();
    static ThemeColors forDarkMode(bool dark) { return dark ? Theme::dark() : light(); }

    /// The colours in use (light until apply() is first called).
    static const ThemeColors& current();

    /// Installs Fusion, the palette, the application font and the stylesheet of `colors`.
    static void apply(const ThemeColors& colors);

    static QPalette palette(const ThemeColors& colors);
    static QString styleSheet(const ThemeColors& colors);
    /// "#rrggbb" or "rgba(r, g, b, a)" for stylesheets.
    static QString css(const QColor& color);
    /// `color` with the given opacity (0–1).
    static QColor withAlpha(QColor color, double opacity);
    /// A font of the application family with the given pixel size and weight.
    static QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);
    /// Gives a calendar's Saturdays and Sundays the theme's weekend colour (Qt's pure red is too
    /// faint on the dark surface).
    static void styleCalendar(class QCalendarWidget* calendar);
};

/// Tells widgets that cache theme colours (icons drawn in a colour, say) that the theme changed.
class ThemeNotifier : public QObject
{
    Q_OBJECT
public:
    static ThemeNotifier& instance();

Q_SIGNALS:
    void changed();
};
