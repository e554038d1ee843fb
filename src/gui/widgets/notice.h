#pragma once

#include <QFrame>

class QLabel;

/// A notice with an icon and a wrapped text, in one of three tones: Sample (amber with a flask: what
/// Sample mode means), Info (blue: what an output is) and Warning (orange: a step that must come
/// first). As a full-width banner under the title bar, or as a rounded box inside a page.
class Notice : public QFrame
{
    Q_OBJECT
public:
    enum class Tone { Sample, Info, Warning };
    enum class Shape { Banner, Box };

    Notice(Tone tone, const QString& text, Shape shape, QWidget* parent = nullptr);

    /// The banner text of Sample mode.
    static QString sampleModeText();

    Tone tone() const { return m_tone; }
    QString text() const;
    void setText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();

    Tone m_tone;
    Shape m_shape;
    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
};
