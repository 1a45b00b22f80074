/*
 * Converts between the core's yyyymmdd date strings and QDate, and gives a period's from and to
 * fields their object names, a calendar popup and the yyyy/MM/dd display.
 */
#include "PeriodEdits.h"

#include <QDateEdit>

namespace lunavel::gui {

QDate DateOf(const std::string& yyyymmdd) {
    return QDate::fromString(QString::fromStdString(yyyymmdd), QStringLiteral("yyyyMMdd"));
}

std::string DateText(const QDate& date) {
    return date.toString(QStringLiteral("yyyyMMdd")).toStdString();
}

void SetUpPeriodEdits(QDateEdit& from, QDateEdit& to) {
    from.setObjectName(QStringLiteral("dtpFrom"));
    to.setObjectName(QStringLiteral("dtpTo"));
    for (QDateEdit* edit : {&from, &to}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    }
}

}  // namespace lunavel::gui
