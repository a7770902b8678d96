#pragma once

#include <map>

#include <QBrush>
#include <QDialog>

#include "DialogTemplate.h"

// The common base of the program's dialogs: builds a dialog from its template, covers the client
// area with the tiled pattern of bitmap 131, and lets texts, check boxes, radio buttons, group boxes
// and read-only fields show the pattern behind them; push buttons keep the system's colours.
class CPatternDlg : public QDialog
{
public:
    CPatternDlg(int templateId, QWidget* parent);

    // Prepares the dialog (OnInitDialog), runs it modally and returns how it ended: 1 (OK),
    // 2 (Cancel, Esc, the close box) or what a subclass ends it with.
    int DoModal();

    // The control with this id, or null.
    QWidget* Item(int id) const;

    template <typename Widget>
    Widget* ItemAs(int id) const
    {
        return qobject_cast<Widget*>(Item(id));
    }

    // Puts a control of a class of its own in the place of the template's control with this id: same
    // rectangle, text, name, tab position and place among overlapping controls. The template's control goes.
    void ReplaceItem(int id, QWidget* replacement);

    // The font the templates are laid out in.
    static QFont DialogFont();

    // Esc and the close box end the dialog with 2, as Cancel does.
    void reject() override;

protected:
    virtual void OnInitDialog() { }

    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateControls(const DialogTemplate& dialog);

    QBrush m_brPattern;
    std::map<int, QWidget*> m_items;
    bool m_placed = false;
};
