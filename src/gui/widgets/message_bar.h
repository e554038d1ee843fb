#pragma once

#include <QWidget>

class QLabel;
class QTimer;
class QToolButton;

/// The message bar at the bottom of the window. Success messages are green and go after 4 s;
/// errors are red and stay until closed or replaced; "missing input" notices use the default
/// colour and go after 4 s. A new message replaces the one shown.
class MessageBar : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { Success, Error, Info };

    /// `host` is the widget along whose bottom edge the bar floats (usually the window's centre).
    explicit MessageBar(QWidget* host);

    void showSuccess(const QString& text) { showMessage(Kind::Success, text); }
    void showError(const QString& text) { showMessage(Kind::Error, text); }
    /// A notice in the default colour, e.g. that a required input is missing.
    void showInfo(const QString& text) { showMessage(Kind::Info, text); }
    void showMessage(Kind kind, const QString& text);
    void dismiss();

    bool isShowing() const { return !isHidden(); }
    Kind kind() const { return m_kind; }
    QString text() const;
    /// The bar's background colour for `kind` in the current theme.
    static QColor colorFor(Kind kind);

    static constexpr int timeoutMs = 4000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    QWidget* m_host;
    QLabel* m_label = nullptr;
    QToolButton* m_close = nullptr;
    QTimer* m_timer = nullptr;
    Kind m_kind = Kind::Info;
};
