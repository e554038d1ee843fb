/*
 * Paints an amber notice behind an icon and a wrapping text label, either as a rounded box or as a
 * flat strip with a line along its bottom. Colours arrive in two ways: restyle() bakes them into
 * the icon pixmap and the label's style sheet, while paintEvent() reads the current theme at each
 * repaint. A theme change therefore has to run restyle(), which ends by asking for that repaint.
 */
#include "widgets/sample_banner.h"

#include "theme/theme.h"
#include "widgets/material_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

SampleBanner::SampleBanner(const QString& text, Shape shape, QWidget* parent)
    : QFrame(parent)
    , m_shape(shape)
{
    setObjectName(QStringLiteral("sampleBanner"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(10);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(18, 18);
    layout->addWidget(m_icon, 0, Qt::AlignTop);
    m_text = new QLabel(text, this);
    m_text->setObjectName(QStringLiteral("sampleBannerText"));
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(Theme::font(FontSize::small));
    layout->addWidget(m_text, 1);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &SampleBanner::restyle);
    restyle();
}

QString SampleBanner::defaultText()
{
    return QStringLiteral("Sample Mode — changes you make here will not be saved.");
}

QString SampleBanner::text() const
{
    return m_text->text();
}

void SampleBanner::restyle()
{
    const ThemeColors& c = Theme::current();
    m_icon->setPixmap(MaterialIcon::pixmap(QStringLiteral("science"), c.amberText, 18));
    m_text->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(c.amberText)));
    update();
}

void SampleBanner::paintEvent(QPaintEvent*)
{
    const ThemeColors& c = Theme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_shape == Shape::Box) {
        p.setPen(QPen(c.amberBorder, 1));
        p.setBrush(c.amberBackground);
        // Half a pixel comes off each side so the 1-pixel pen, centred on the outline, stays
        // inside the widget: at width 100 the outline runs from 0.5 to 99.5.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    } else {
        p.fillRect(rect(), c.amberBackground);
        p.fillRect(QRect(0, height() - 1, width(), 1), Theme::withAlpha(c.amberBorder, 0.6));
    }
}
