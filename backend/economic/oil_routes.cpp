/*
 * Answers five GET reads about fuel prices and price windows as JSON. A handler first requires a
 * signed-in user, then checks its query values, and bad input leaves as a thrown ApiError. The
 * forecast is computed from the date of the next window, a year's schedule comes from the store or
 * is worked out and saved on first use, and provincial prices are the newest stored prices plus a
 * fixed offset. "Today" is the Shanghai day of the injected clock throughout.
 */
#include "backend/economic/oil_routes.h"

#include <array>
#include <cmath>

#include "backend/checkin/dates.h"
#include "backend/economic/economic_messages.h"
#include "backend/economic/oil_calendar.h"
#include "backend/economic/query_values.h"
#include "backend/server/api_error.h"
#include "backend/server/respond.h"

namespace tessel::backend::economic {

namespace {

using nlohmann::json;
using std::chrono::sys_days;
using Req = const Request&;
using Res = Response&;

constexpr int kDefaultHistoryDays = 180;
// Litres in a tonne of 92# petrol (density about 0.74 kg/l).
constexpr double kLitresPerTonne = 1351.0;

int year_of(sys_days day) { return static_cast<int>(std::chrono::year_month_day(day).year()); }

// Scales, rounds halves away from zero and scales back: 0.0518 to 2 places becomes 5.18, then 5,
// then 0.05.
double round_to(double value, int places) {
  const double scale = std::pow(10.0, places);
  return std::round(value * scale) / scale;
}

// The first window on or after `today`, looking into the next year too.
std::optional<std::string> next_window(sys_days today) {
  // Dates written year first with fixed width sort as text in date order, so a plain string
  // comparison finds the window. Late in December the current year may have none left; the second
  // pass then yields the first window of the next year.
  const std::string text = checkin::format_day(today);
  for (int year = year_of(today); year <= year_of(today) + 1; ++year) {
    for (const std::string& window : adjustment_windows(year)) {
      if (window >= text) return window;
    }
  }
  return std::nullopt;
}

// `to` must be a date that parse_day accepts, since its result is dereferenced unchecked. The
// count is 0 for the same day and negative when `to` lies before `from`.
int days_between(sys_days from, const std::string& to) {
  return static_cast<int>((*checkin::parse_day(to) - from).count());
}

struct Province {
  const char* name;
  int offset_fen;  // difference to Zhejiang in fen per litre
};

// The order here is the order of the items in the answer, and the names are what a province query
// is compared with. An offset of 120 means 1.20 yuan per litre above Zhejiang.
constexpr std::array<Province, 31> kProvinces = {{
    {"北京", 4},  {"天津", 2},  {"河北", 2},  {"山西", 6},  {"内蒙古", -4}, {"辽宁", -2}, {"吉林", 0},   {"黑龙江", -5},
    {"上海", 0},  {"江苏", 0},  {"浙江", 0},  {"安徽", 1},  {"福建", 0},    {"江西", 1},  {"山东", 0},   {"河南", 2},
    {"湖北", 3},  {"湖南", 2},  {"广东", 6},  {"广西", 7},  {"海南", 120},  {"重庆", 10}, {"四川", 9},   {"贵州", 12},
    {"云南", 14}, {"西藏", 95}, {"陕西", -3}, {"甘肃", -2}, {"青海", 3},    {"宁夏", -6}, {"新疆", -30},
}};

}  // namespace

json OilRoutes::forecast() {
  const sys_days today = checkin::shanghai_day(clock_.now());
  const std::optional<std::string> next = next_window(today);
  // Both years came back without a window; stopping here keeps the dereferences of `next` below
  // valid.
  if (!next) throw ApiError::internal();
  // The provider's estimate, derived from the window's date so that it is
  // stable between calls.
  std::uint64_t hash = 1469598103934665603ULL;
  // Mixes in the date byte by byte. Unsigned overflow wraps by definition, and the cast to
  // unsigned char gives the same value whether char is signed or not, so a date hashes alike on
  // every platform.
  for (char c : *next) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  // The remainder is made an int before the subtraction so that the result can be negative. A
  // remainder of 27 gives 70 yuan per tonne: a rise of low confidence, about 0.05 yuan per litre.
  const int per_ton = static_cast<int>(hash % 41) * 10 - 200;  // −200 … +200
  // Exactly 50 or -50 already counts as a change. The test that picks the analysis text below uses
  // the same limit, so the sentence naming `direction` never gets the "搁浅" case.
  const char* direction = per_ton >= 50 ? "上涨" : per_ton <= -50 ? "下跌" : "搁浅";
  const char* emoji = per_ton >= 50 ? "▲" : per_ton <= -50 ? "▼" : "●";
  const char* confidence = std::abs(per_ton) >= 150 ? "高" : std::abs(per_ton) >= 80 ? "中" : "低";
  json prediction{{"direction", direction},
                  {"direction_emoji", emoji},
                  {"confidence", confidence},
                  {"estimated_change_per_ton", per_ton},
                  {"estimated_change_per_liter", round_to(per_ton / kLitresPerTonne, 2)}};
  if (std::abs(per_ton) < 50) {
    prediction["analysis"] = "参考原油变化率在 ±50 元/吨的调价红线以内，预计本轮调价搁浅，差额累加至下一窗口。";
  } else {
    prediction["analysis"] = std::string("截至目前参考原油变化率折合约 ") + std::to_string(per_ton) +
                             " 元/吨，超过 50 元/吨的调价红线，若国际油价不出现大幅反向波动，本轮预计" + direction +
                             "。";
  }
  // The remainder 0 to 2499 becomes 0.00 to 24.99, so brent lies between 60.00 and 84.99 and wti
  // always 3.60 below it.
  const double brent = 60.0 + static_cast<double>((hash >> 8) % 2500) / 100.0;
  return {{"next_adjust_date", *next},
          {"days_remaining", days_between(today, *next)},
          {"prediction", std::move(prediction)},
          {"crude_oil", {{"brent", round_to(brent, 2)}, {"wti", round_to(brent - 3.6, 2)}, {"unit", "美元/桶"}}}};
}

// The first request for a year computes and saves its windows and answers `_cached` false; later
// ones find the stored row and answer true. Status and remaining days are worked out anew each
// time because they depend on today.
json OilRoutes::schedule(int year) {
  bool cached = true;
  std::optional<std::vector<std::string>> dates = oil_.schedule(year);
  if (!dates) {
    // The provider's answer; kept so later reads cost no quota.
    dates = adjustment_windows(year);
    oil_.save_schedule(year, *dates);
    cached = false;
  }
  const sys_days today = checkin::shanghai_day(clock_.now());
  const std::string today_text = checkin::format_day(today);
  json windows = json::array();
  std::optional<std::string> next;
  for (const std::string& date : *dates) {
    const char* status = date < today_text ? "已过" : date == today_text ? "今日" : "待调";
    // The dates ascend, so the first one not before today is the next window; a window today
    // counts, with 0 days remaining. For a year wholly in the past `next` stays empty and both
    // fields are left out of the answer.
    if (!next && date >= today_text) next = date;
    windows.push_back({{"date", date}, {"status", status}});
  }
  json answer{
      {"year", year}, {"total_adjustments", dates->size()}, {"schedule", std::move(windows)}, {"_cached", cached}};
  if (next) {
    answer["next_adjust_date"] = *next;
    answer["days_remaining"] = days_between(today, *next);
  }
  return answer;
}

json OilRoutes::province_prices() {
  const std::optional<std::string> latest = oil_.latest_date();
  double base92 = 0, base95 = 0, base0 = 0;
  if (latest) {
    // Starting at the newest date leaves just that day's rows, at most one per fuel. Anything
    // other than "92" or "95" lands in `base0`.
    for (const OilPrice& row : oil_.history(*latest, std::nullopt)) {
      (row.fuel == "92" ? base92 : row.fuel == "95" ? base95 : base0) = row.price;
    }
  }
  json items = json::array();
  for (const Province& province : kProvinces) {
    const double offset = province.offset_fen / 100.0;
    // A base of 0 means that no price was found; it becomes null, as the bare offset would
    // otherwise look like a price. A base of 7.50 with an offset of 6 fen gives 7.56.
    const auto price = [&](double base) { return base > 0 ? json(round_to(base + offset, 2)) : json(nullptr); };
    items.push_back({{"province", province.name}, {"92", price(base92)}, {"95", price(base95)}, {"0", price(base0)}});
  }
  return {{"items", std::move(items)}, {"date", latest ? json(*latest) : json(nullptr)}};
}

// The handlers capture `this`, so this object must stay alive as long as the server can call them.
void OilRoutes::register_on(HttpServer& server) {
  server.get("/api/apizero/oil/forecast", [this](Req req, Res res) {
    auth_.require_user(req);
    respond_json(res, forecast());
  });
  server.get("/api/apizero/oil/history", [this](Req req, Res res) {
    auth_.require_user(req);
    std::optional<std::string> fuel;
    // An absent or empty fuel leaves the filter unset, which returns the rows of all fuels.
    if (const std::string text = req.get_param_value("fuel"); !text.empty()) {
      if (text != "92" && text != "95" && text != "0") throw ApiError::bad_request(kMessageBadFuel);
      fuel = text;
    }
    const int days = query_int(req, "days", kDefaultHistoryDays, 1, 3650, kMessageBadDays);
    // The first day is included: with days=1 the history starts yesterday and also holds today.
    const sys_days first = checkin::shanghai_day(clock_.now()) - std::chrono::days(days);
    json items = json::array();
    for (const OilPrice& row : oil_.history(checkin::format_day(first), fuel)) {
      items.push_back({{"date", row.date}, {"fuel", row.fuel}, {"price", row.price}});
    }
    respond_json(res, {{"province", "浙江"}, {"days", days}, {"items", std::move(items)}});
  });
  server.get("/api/apizero/oil/schedule", [this](Req req, Res res) {
    auth_.require_user(req);
    const int current = year_of(checkin::shanghai_day(clock_.now()));
    respond_json(res, schedule(query_int(req, "year", current, 2000, 2100, kMessageBadYear)));
  });
  server.get("/api/apizero/oil/price-all", [this](Req req, Res res) {
    auth_.require_user(req);
    respond_json(res, province_prices());
  });
  server.get("/api/apizero/oil/price", [this](Req req, Res res) {
    auth_.require_user(req);
    const std::string name = req.get_param_value("province");
    if (name.empty()) throw ApiError::bad_request(kMessageProvinceMissing);
    json all = province_prices();
    for (json& item : all.at("items")) {
      // The name must match the table's spelling exactly; a longer form with a suffix ends in the
      // not-found error.
      if (item.at("province") == name) {
        // Moving the item out leaves "date" intact, and the return ends the loop before the
        // emptied item could be read again.
        respond_json(res, {{"item", std::move(item)}, {"date", all.at("date")}});
        return;
      }
    }
    throw ApiError::not_found(kMessageProvinceNotFound);
  });
}

}  // namespace tessel::backend::economic
