/*
 * One routine, layOut, both measures and paints the text, so the height given to the layout is the
 * height drawn. sizeHint and minimumSizeHint both ask for the height at the label's current width.
 */
#include "transactions/StatusLabel.h"

#include <QPainter>
#include <QTextLayout>
#include <cmath>

int StatusLabel::layOut(int width, QPainter* painter) const {
  const QMargins m = contentsMargins();
  // Margins are taken off; the width is kept at least 1, so a widget not yet sized still gets
  // lines.
  width = std::max(1, width - m.left() - m.right());
  QTextLayout layout(text(), font());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  qreal y = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout.endLayout();
  if (painter) {
    // Kept at the bottom edge when there is room to spare.
    const qreal top = std::max<qreal>(m.top(), height() - m.bottom() - y);
    painter->setPen(palette().color(foregroundRole()));
    layout.draw(painter, QPointF(m.left(), top));
  }
  // Rounded up so a fractional line height never clips the last line: two lines of 14.4 give 28.8,
  // returned as 29 plus the top and bottom margins.
  return int(std::ceil(y)) + m.top() + m.bottom();
}

int StatusLabel::heightForWidth(int width) const { return layOut(width, nullptr); }

QSize StatusLabel::sizeHint() const { return {QLabel::sizeHint().width(), heightForWidth(width())}; }

QSize StatusLabel::minimumSizeHint() const { return {0, heightForWidth(width())}; }

void StatusLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  layOut(width(), &painter);
}
