#pragma once

#include <QWidget>

/// A hairline in the theme's separator colour, inset from both ends by `inset` pixels.
class Divider : public QWidget
{
    Q_OBJECT
public:
    explicit Divider(QWidget* parent = nullptr, int inset = 0);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_inset;
};

/// A divider line broken in the middle by a small bold grey label (object name of the label:
/// `<objectName>Label`).
QWidget* labelledDivider(const QString& text, const QString& objectName, QWidget* parent);
