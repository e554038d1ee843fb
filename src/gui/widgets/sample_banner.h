#pragma once

#include <QFrame>

class QLabel;

/// The pale amber notice of Sample mode with a flask icon: a full-width banner under the title bar,
/// or (rounded) a notice box inside a page.
class SampleBanner : public QFrame
{
    Q_OBJECT
public:
    enum class Shape { Banner, Box };

    explicit SampleBanner(const QString& text = defaultText(), Shape shape = Shape::Banner, QWidget* parent = nullptr);

    static QString defaultText();
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();

    Shape m_shape;
    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
};
