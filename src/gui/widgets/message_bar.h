#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTimer;
class QToolButton;

/// The message bar at the bottom of the window, drawn above everything in it (dialogs and their
/// scrim included). Success messages are green and go after 4 s; errors are red and stay until closed
/// (its close button), replaced, or dismissed with their screen; "missing input" notices use the
/// default colour and go after 4 s. A new message replaces the one shown.
class MessageBar : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { Success, Error, Info };

    /// `host` is the widget along whose bottom edge the bar floats (usually the window's centre);
    /// the bar itself is a child of the host's window, so that it stays above dialogs.
    explicit MessageBar(QWidget* host);

    void showSuccess(const QString& text) { showMessage(Kind::Success, text); }
    void showError(const QString& text) { showMessage(Kind::Error, text); }
    /// A notice in the default colour, e.g. that a required input is missing.
    void showInfo(const QString& text) { showMessage(Kind::Info, text); }
    void showMessage(Kind kind, const QString& text);
    /// A success message with one action button (object name "messageAction"), e.g. "Member deleted"
    /// with "Undo". It stays actionTimeoutMs; the action runs at most once, and the message goes when
    /// it is pressed. The offer ends with `context` (the screen it belongs to).
    void showSuccess(const QString& text, const QString& actionLabel, QObject* context, std::function<void()> action);
    void dismiss();
    /// Dismisses an error (the screen it belongs to is left); other messages run out on their own.
    void dismissError();

    bool isShowing() const { return !isHidden(); }
    Kind kind() const { return m_kind; }
    QString text() const;
    /// Whether the message shown goes by itself (after timeoutMs); errors never do.
    bool goesByItself() const;
    /// The bar's background colour for `kind` in the current theme.
    static QColor colorFor(Kind kind);

    static constexpr int timeoutMs = 4000;
    static constexpr int actionTimeoutMs = 10000;

Q_SIGNALS:
    /// The message went: timed out, closed, replaced by nothing.
    void dismissed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    QWidget* m_host;
    QLabel* m_label = nullptr;
    QPushButton* m_action = nullptr;
    std::function<void()> m_onAction;
    QMetaObject::Connection m_actionContextGone;
    QToolButton* m_close = nullptr;
    QTimer* m_timer = nullptr;
    Kind m_kind = Kind::Info;
};
