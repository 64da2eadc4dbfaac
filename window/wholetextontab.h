// Text fields that take the keyboard by Tab as a line edit does: with their whole text selected.
#pragma once

class QWidget;

// Every QTextEdit and QPlainTextEdit inside `area` that Tab, Backtab or a shortcut gives the keyboard selects its
// whole text, so that what is typed next replaces the text instead of being put before it.
void selectWholeTextOnTab(QWidget *area);
