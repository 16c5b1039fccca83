#pragma once
// A status line that shows its whole text in its width: lines break between
// words, and inside a word (a long file path) only where nothing else fits.
#include <QLabel>

class StatusLabel : public QLabel {
 public:
  using QLabel::QLabel;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  // Lays the text out in `width`; returns the height it takes.
  int layOut(int width, QPainter* painter) const;
};
