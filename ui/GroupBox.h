#pragma once

#include <QGroupBox>

// A group box whose title sits on its frame line, the line running at half the title's height,
// so that the controls placed below the title never meet the line, whatever the font's size.
class CGroupBox : public QGroupBox
{
public:
    CGroupBox(const QString& title, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};
