#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

// The billing log: one line per bought archive in kakin.log of the data folder, only ever appended.
namespace lunavel {

// "yyyy/mm/dd hh:nn:ss" + 4 blanks + file + 4 blanks + price text (with "円") + 4 blanks + user ID +
// "@BIGLOBE" or "@nifty", without the line end. UTF-8.
std::string BillingLogLine(const std::tm& when, std::string_view fileName, std::string_view priceText,
                           std::string_view userID, std::string_view provider);

// Appends the line (written as CP932 with CR LF, in one write, flushed to disk) to `folder`/kakin.log,
// creating the file empty when missing. Writes nothing and returns false when the file is read-only
// or cannot be created or opened; the purchase goes on either way.
bool AppendBillingLog(const std::filesystem::path& folder, std::string_view line);

}  // namespace lunavel
