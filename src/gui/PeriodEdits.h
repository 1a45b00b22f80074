#pragma once

#include <string>

#include <QDate>

class QDateEdit;

// The period fields of the windows that work on a span of stored days (the backtest, the
// statistics sets) and the core's yyyymmdd dates they show.
namespace lunavel::gui {

// A yyyymmdd date as a QDate (invalid when it is not one), and back.
QDate DateOf(const std::string& yyyymmdd);
std::string DateText(const QDate& date);

// The from and to fields alike: a calendar to pick from and the date as "yyyy/MM/dd".
void SetUpPeriodEdits(QDateEdit& from, QDateEdit& to);

}  // namespace lunavel::gui
