/*
 * Wraps a Qt table as the dialog layer's grid. Header items are set as each row or column is
 * added. Cell creates a cell's item on first write, so every setter works on untouched cells,
 * while the const readers return empty text rather than create one. Each index is checked against
 * the current counts, and calls outside the grid do nothing or return empty. Widths pass through
 * Scaled to fit the widget's font.
 */
#include "platform/gui/Grid.h"

#include <QHeaderView>
#include <algorithm>

CGridCtl::CGridCtl(QWidget *parent) : QTableWidget(parent) {
  // Tab leaves the grid for the next control, as a dialog's tab stop does.
  setTabKeyNavigation(false);
  verticalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Fixed row heights keep the default section size set below for every row.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  setWordWrap(false);
  // One line of text a row, as the grid kit drew them.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
}

// The original font was 6 pixels per horizontal base unit; the dialog layer
// measures the base unit of a font the same way (the average letter width).
int CGridCtl::Scaled(int width) const {
  const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
  // Rounded average letter width: if the 52 letters advance 364 px, 364 / 26 = 14 and (14 + 1) / 2
  // = 7, so a width of 60 becomes 60 * 7 / 6 = 70; the max keeps a tiny font from giving 0.
  const int base = std::max(1, (fontMetrics().horizontalAdvance(letters) / 26 + 1) / 2);
  return std::max(0, width) * base / 6;
}

void CGridCtl::SetRowHeaderWidth(int width) { verticalHeader()->setFixedWidth(Scaled(width)); }

void CGridCtl::SetColumnWidth(int column, int width) {
  if (column >= 0 && column < columnCount()) setColumnWidth(column, Scaled(width));
}

int CGridCtl::AddColumn(const std::string &header) {
  const int column = columnCount();
  insertColumn(column);
  setHorizontalHeaderItem(column, new QTableWidgetItem(QString::fromStdString(header)));
  return column;
}

bool CGridCtl::InsertRow(int row, const std::string &header) {
  // Equal to the row count is allowed and appends.
  if (row < 0 || row > rowCount()) return false;
  insertRow(row);
  auto *item = new QTableWidgetItem(QString::fromStdString(header));
  item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setVerticalHeaderItem(row, item);
  return true;
}

// Items are created lazily, left-aligned to match the row headers.
QTableWidgetItem *CGridCtl::Cell(int row, int column) {
  if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return nullptr;
  QTableWidgetItem *cell = item(row, column);
  if (!cell) {
    cell = new QTableWidgetItem();
    cell->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setItem(row, column, cell);
  }
  return cell;
}

void CGridCtl::SetCellText(int row, int column, const std::string &text) {
  if (QTableWidgetItem *cell = Cell(row, column)) cell->setText(QString::fromStdString(text));
}

void CGridCtl::SetCellAlignment(int row, int column, TGridAlign align) {
  if (QTableWidgetItem *cell = Cell(row, column))
    cell->setTextAlignment((align == gaRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

void CGridCtl::ProtectCell(int row, int column) {
  // Only the editable flag is cleared; the cell stays selectable.
  if (QTableWidgetItem *cell = Cell(row, column)) cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
}

std::string CGridCtl::ColumnHeaderText(int column) const {
  const QTableWidgetItem *h = column >= 0 && column < columnCount() ? horizontalHeaderItem(column) : nullptr;
  return h ? h->text().toStdString() : std::string();
}

std::string CGridCtl::RowHeaderText(int row) const {
  const QTableWidgetItem *h = row >= 0 && row < rowCount() ? verticalHeaderItem(row) : nullptr;
  return h ? h->text().toStdString() : std::string();
}

std::string CGridCtl::CellText(int row, int column) const {
  if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return std::string();
  const QTableWidgetItem *cell = item(row, column);
  return cell ? cell->text().toStdString() : std::string();
}

// Null as well for a null control, as dynamic_cast gives.
CGridCtl *GridCtl(QWidget *control) { return dynamic_cast<CGridCtl *>(control); }
