#pragma once

#include <QScrollArea>

class QVBoxLayout;

/// A vertically scrolling page whose content is one centred column of at most `maxWidth` pixels with
/// `margin` on all sides, as the home and menu screens use.
class CenteredColumn : public QScrollArea
{
    Q_OBJECT
public:
    explicit CenteredColumn(int maxWidth = 480, int margin = 24, QWidget* parent = nullptr);

    QVBoxLayout* column() const { return m_column; }

private:
    QVBoxLayout* m_column = nullptr;
};
