#pragma once
// Small helpers the dialog programs share.

class QWidget;

// Moves a window, keeping its size, so that its centre is the centre of its
// screen: left = half the screen width minus half the window width,
// likewise vertically. Nothing happens for a null window or without a
// screen.
void CenterWindow(QWidget *window);

// Empties a drop-down list and adds the strings of a null-terminated list in
// order. The list is left without a selection, and filling it sends no
// command. Does nothing when `list` is not a drop-down list.
void FillComboBox(QWidget *list, const char *const *strings);
