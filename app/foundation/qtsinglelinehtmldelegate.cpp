/*
 * Both methods run the item's text through a QTextDocument of their own: paint lets the style draw
 * the item without its text and then draws the document over it, while sizeHint measures the same
 * HTML without wrapping. Nothing is kept between calls, so the HTML is parsed again each time.
 */
#include "qtsinglelinehtmldelegate.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QTextDocument>

namespace {
// Wide enough that a line never wraps.
constexpr qreal unwrappedTextWidth = 100000000000.0;
}

void QtSingleLineHtmlDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    QStyleOptionViewItem itemOption(option);
    initStyleOption(&itemOption, index);

    QTextDocument document;
    document.setHtml(itemOption.text);
    // Cleared before the style draws the item, or the raw markup would show beneath the rendered
    // document.
    itemOption.text.clear();

    QStyle *style = itemOption.widget ? itemOption.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &itemOption, painter);

    QAbstractTextDocumentLayout::PaintContext context;
    if (itemOption.state & QStyle::State_Selected)
        context.palette.setColor(QPalette::Text, itemOption.palette.color(QPalette::Active,
                                                                          QPalette::HighlightedText));
    // With its text cleared the style sizes the text rectangle to nothing;
    // the document may use the rest of the item.
    QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &itemOption);
    textRect.setRight(qMax(textRect.right(), itemOption.rect.right()));

    painter->save();
    painter->translate(textRect.topLeft());
    // The painter's origin is now the text's corner, so the clip moves back by as much: a text
    // rectangle at (20, 40) is clipped from (0, 0).
    painter->setClipRect(textRect.translated(-textRect.topLeft()));
    document.documentLayout()->draw(painter, context);
    painter->restore();
}

QSize QtSingleLineHtmlDelegate::sizeHint(const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    QStyleOptionViewItem itemOption(option);
    initStyleOption(&itemOption, index);
    QTextDocument document;
    document.setHtml(itemOption.text);
    // idealWidth() then gives the width the text really uses, not this limit.
    document.setTextWidth(unwrappedTextWidth);
    return QSize(int(document.idealWidth()), int(document.size().height()));
}
