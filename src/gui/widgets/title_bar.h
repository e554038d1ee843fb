#pragma once

#include <QWidget>

class QHBoxLayout;
class QToolButton;

/// The app bar at the top of a screen: an optional back action, the title (elided when long) and
/// white icon-and-label action buttons at the right. Painted in the theme's app-bar colour.
class TitleBar : public QWidget
{
    Q_OBJECT
public:
    explicit TitleBar(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const { return m_title; }

    /// Shows or hides the back arrow (object name "backButton").
    void setBackVisible(bool visible);
    bool isBackVisible() const;

    /// Adds an action button at the right end; `iconName` is a Material icon name, `label` may be empty.
    QToolButton* addAction(const QString& iconName, const QString& label);

    QSize sizeHint() const override;

Q_SIGNALS:
    void backRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QRect titleRect() const;

    QString m_title;
    QToolButton* m_back = nullptr;
    QWidget* m_actions = nullptr;
    QHBoxLayout* m_actionsLayout = nullptr;
};
