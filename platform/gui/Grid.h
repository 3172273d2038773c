#pragma once
// The grid control of the dialog layer: a table with a column of row headers
// and a row of column headers, both showing texts, and cells that hold a
// text, an alignment and a protection against editing. The dialog layer
// makes one for a template control of kind dcGrid; dialogs reach it with
// GridCtl(GetDlgItem(id)). Rows and columns count from 0. Widths are pixels
// of the dialogs' original 8-point font, scaled to the grid's own font as
// dialog units are, so that the texts the widths were chosen for fit.

#include <QTableWidget>
#include <string>

enum TGridAlign { gaLeft, gaRight };

class CGridCtl : public QTableWidget {
public:
  explicit CGridCtl(QWidget *parent = nullptr);

  void SetRowHeaderWidth(int width);
  void SetColumnWidth(int column, int width);
  // Appends a column; returns its index.
  int AddColumn(const std::string &header);
  // Inserts a row before `row` (at the end when `row` is the row count);
  // false when `row` is out of range.
  bool InsertRow(int row, const std::string &header);
  // The cell operations do nothing outside the grid.
  void SetCellText(int row, int column, const std::string &text);
  void SetCellAlignment(int row, int column, TGridAlign align);
  void ProtectCell(int row, int column);

  int RowCount() const { return rowCount(); }
  int ColumnCount() const { return columnCount(); }
  // Texts in UTF-8; empty outside the grid.
  std::string ColumnHeaderText(int column) const;
  std::string RowHeaderText(int row) const;
  std::string CellText(int row, int column) const;

private:
  QTableWidgetItem *Cell(int row, int column);
  int Scaled(int width) const;
};

// The grid behind a dialog control; null when the control is not a grid.
CGridCtl *GridCtl(QWidget *control);
