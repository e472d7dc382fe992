/*
 * Reads a command's options into a BookOptions in one pass, then checks that what the command
 * needs was given. read_options accepts an option only if the command's table entry lists it,
 * handles flags and the two-valued transport document itself, and hands the rest to take, which
 * checks one value and stores it. The first problem ends the reading with kInvalidArgument, and
 * the options read so far are dropped. An option given twice keeps its later value.
 */
#include "books/book_options.hpp"

#include <algorithm>
#include <charconv>
#include <string>

#include "halvercott/spine/audit_export.hpp"
#include "text/gst_report.hpp"

namespace halvercott::tools {

namespace {

std::unexpected<Error> problem(std::string text) {
  return fail(ErrorKind::kInvalidArgument, std::move(text));
}

// What an option with a value sets, or why its value is not one.
Status take(BookOptions& o, std::string_view command, std::string_view option,
            std::string_view value) {
  if (option == "--period") {
    const bool digits = value.size() == 6 &&
                        std::ranges::all_of(value, [](char c) { return c >= '0' && c <= '9'; });
    // "042024" gives month 4 and, below, year 2024; "132024" gives 13 and is refused. A value that
    // is not six digits becomes month 0, so the one range test refuses it too, and value[0] is not
    // touched when the text is short.
    const int month = digits ? (value[0] - '0') * 10 + (value[1] - '0') : 0;
    if (month < 1 || month > 12) return problem("--period is a month, MMYYYY");
    int year = 0;
    for (const char c : value.substr(2)) year = year * 10 + (c - '0');
    o.period.emplace(year, month);
  } else if (option == "--by") {
    // `by` is a view, not a copy: the argument's text must outlive the options.
    o.by = value;
    if (std::ranges::find(kGstSummaryViews, o.by) == kGstSummaryViews.end()) {
      return problem("--by is rate, hsn, gstin or tax");
    }
  } else if (option == "--mode") {
    const std::optional<TransportMode> mode = transport_mode_named(value);
    if (!mode) return problem("--mode is road, rail, air or ship");
    o.transport.mode = *mode;
  } else if (option == "--distance") {
    std::uint32_t km = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), km);
    // The whole value must be the number: "12km" stops at the k and is refused, as are a minus
    // sign and a number beyond 32 bits.
    if (error != std::errc() || end != value.data() + value.size()) {
      return problem("--distance is a number of km");
    }
    o.transport.distance_km = km;
  } else if (option == "--from" || option == "--to" || option == "--at" ||
             option == "--shipping-bill-date" || option == "--year-start" ||
             option == "--valid-until") {
    const std::optional<BookDay> day = read_day(value);
    if (!day) return problem(std::string(option) + " is a date, YYYY-MM-DD or DD-MM-YYYY");
    // A range takes in both its days: --from becomes the first millisecond of its day and --to the
    // last. --at takes the last as well, so the day's own vouchers count.
    if (option == "--from") o.range.from_ms = first_ms(*day);
    if (option == "--to") o.range.to_ms = last_ms(*day);
    if (option == "--at") o.at_ms = last_ms(*day);
    if (option == "--year-start") o.year_start = *day;
    if (option == "--valid-until") o.valid_until = *day;
    if (option == "--shipping-bill-date") o.export_details.shipping_bill_date_ms = first_ms(*day);
  } else if (option == "--port" && command == "e-invoice") {
    // For e-invoice, --port is a port of loading, kept as text; this branch must come before the
    // numeric one, which would refuse a code with letters.
    o.export_details.port = std::string(value);
  } else if (option == "--port") {
    int number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || end != value.data() + value.size() || number < 1 ||
        number > 65535) {
      return problem("--port is a port number, 1 to 65535");
    }
    o.port = number;
  } else if (option == "--anchor") {
    Result<SpineAnchor> anchor = parse_anchor(value);
    if (!anchor) return problem(std::string(anchor.error().message()));
    o.store.anchor = std::move(*anchor);
  } else {
    // The options that are texts as given.
    const std::pair<std::string_view, std::string*> texts[] = {
        {"--shipping-bill", &o.export_details.shipping_bill},
        {"--currency", &o.export_details.currency},
        {"--country", &o.export_details.country},
        {"--key", &o.key_path},
        {"--origin", &o.store.origin},
        {"--name", &o.name},
        {"--trade-name", &o.trade_name},
        {"--address", &o.address},
        {"--place", &o.place},
        {"--pin", &o.pin},
        {"--transporter", &o.transport.transporter_gstin},
        {"--vehicle", &o.transport.vehicle},
        {"--number", &o.e_way_number},
        {"--group", &o.group}};
    // The role has to be recognised, and user and gstin are optionals that tell "not given" from
    // "empty", so these three cannot go through the table of plain strings.
    if (option == "--role") {
      o.role = role_named(value);
      if (!o.role) return problem("--role is owner, accountant or counter");
    } else if (option == "--user") {
      o.user = std::string(value);
    } else if (option == "--gstin") {
      o.gstin = std::string(value);
    } else {
      const auto found =
          std::ranges::find(texts, option, &std::pair<std::string_view, std::string*>::first);
      // Reached when a command lists an option that has no branch or row here: a new option needs
      // both its table entry and a place in this function.
      if (found == std::end(texts)) return problem("unknown option " + std::string(option));
      *found->second = std::string(value);
    }
  }
  return {};
}

}  // namespace

Result<BookOptions> read_options(const BookCommand& command,
                                 std::span<const std::string_view> given) {
  const auto takes = [&command](std::string_view option) {
    return std::ranges::find(command.options, option) != command.options.end();
  };
  BookOptions o;
  // The store is opened for writing only for commands the table marks as writing.
  o.store.read_only = !command.writes;
  for (std::size_t at = 0; at < given.size(); ++at) {
    const std::string_view option = given[at];
    if (!takes(option)) return problem("unknown option " + std::string(option));
    if (option == "--csv" || option == "--shop" || option == "--open" || option == "--text" ||
        option == "--force") {
      (option == "--csv"    ? o.as_csv
       : option == "--shop" ? o.shop
       : option == "--open" ? o.open
       : option == "--text" ? o.as_text
                            : o.force) = true;
      continue;
    }
    // The transport document is its number and its date.
    if (option == "--transport-document") {
      // Two more arguments must follow: with the option at 0, at least three in all. The two ++at
      // below then stay inside `given`.
      if (at + 2 >= given.size()) return problem("--transport-document needs NUMBER and DATE");
      o.transport.transport_document = std::string(given[++at]);
      const std::optional<BookDay> day = read_day(given[++at]);
      if (!day) return problem("--transport-document's DATE is YYYY-MM-DD or DD-MM-YYYY");
      o.transport.transport_document_ms = first_ms(*day);
      continue;
    }
    if (at + 1 == given.size()) return problem(std::string(option) + " needs a value");
    if (Status taken = take(o, command.name, option, given[++at]); !taken) {
      return std::unexpected(std::move(taken.error()));
    }
  }
  const std::string name(command.name);
  if (takes("--key") && o.key_path.empty()) return problem(name + " needs --key KEYFILE");
  // gstr2b is left out because its import form takes no period.
  if (takes("--period") && !o.period && name != "gstr2b") {
    return problem(name + " needs --period MMYYYY");
  }
  // Other commands, such as statement, take the same options but can do without them, so the two
  // that need both days are named.
  if ((name == "gst-summary" || name == "e-way-bills") && (!o.range.from_ms || !o.range.to_ms)) {
    return problem(name + " needs --from DATE and --to DATE");
  }
  // These three take --user without needing it; for the rest, handlers dereference user on the
  // strength of this check.
  if (takes("--user") && name != "serve" && name != "e-way-bill" && name != "gstr2b" &&
      (!o.user || o.user->empty())) {
    return problem(name + " needs --user NAME: every change names who made it");
  }
  // A shop's details without --shop would be dropped unseen.
  if (name == "create" && !o.shop && !given.empty()) {
    return problem(std::string(given.front()) + " is for create --shop");
  }
  // Only create lists --shop, so no other command gets here with it set. The trade name and the
  // year's start stay optional.
  if (o.shop &&
      (!o.gstin || o.name.empty() || o.address.empty() || o.place.empty() || o.pin.empty())) {
    return problem("create --shop needs --gstin, --name, --address, --place and --pin");
  }
  return o;
}

}  // namespace halvercott::tools
