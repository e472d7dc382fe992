// The fixture of the GST tool's tests: a store with a shop's accounts, its GST set up on demand,
// the tool run on it, inputs written beside it.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "command_support.hpp"
#include "halvercott/store/book_store.hpp"
#include "test_directory.hpp"

namespace halvercott::test_support {

using Ran = std::pair<int, std::string>;  // a status and all that was printed

class GstToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(books("create").first, 0);
    for (const char* account :
         {"apex Apex sundry_debtors --gstin 27AABCA1234F1Z9",
          "bharat Bharat sundry_debtors --gstin 29AAGCB7383J1Z4", "walkin Walk-in sundry_debtors",
          "supplier Supplier sundry_creditors --gstin 29AAGCB7383J1Z4", "sales Sales sales",
          "purchases Purchases purchases", "out_cgst Output-CGST duties_and_taxes",
          "out_sgst Output-SGST duties_and_taxes", "out_igst Output-IGST duties_and_taxes",
          "in_cgst Input-CGST duties_and_taxes", "in_sgst Input-SGST duties_and_taxes",
          "in_igst Input-IGST duties_and_taxes", "round_off Round-off indirect_expenses"}) {
      ASSERT_EQ(books(std::string("accounts add ") + account).first, 0) << account;
    }
  }

  // Sets what a GST document needs: the shop's GSTIN and the accounts.
  void set_up_gst() {
    for (const char* setting :
         {"gst.gstin 27AAPFU0939F1ZV", "gst.sales sales", "gst.purchases purchases",
          "gst.output_cgst out_cgst", "gst.output_sgst out_sgst", "gst.output_igst out_igst",
          "gst.input_cgst in_cgst", "gst.input_sgst in_sgst", "gst.input_igst in_igst",
          "gst.round_off round_off"}) {
      ASSERT_EQ(books(std::string("set ") + setting + " --user meera").first, 0) << setting;
    }
  }

  Ran books(const std::string& arguments) const {
    return test_support::run_command(std::string(HALVERCOTT_BOOKS) + " " + path_ + " " + arguments);
  }

  std::string write(const char* name, const std::string& text) const {
    const std::string at = (directory_.path() / name).string();
    std::ofstream(at) << text;
    return at;
  }

  BalancePaisa balance(const char* id) const {
    return BookStore::open(path_, {.read_only = true})->ledger().account(id)->balance_paisa;
  }

#if defined(HALVERCOTT_SOURCE_DIR) && !defined(_WIN32)
  // The JSON a command printed, checked: every amount written with at most two decimals (a
  // quantity or unit price may have three), and, where the portal's folder is there, valid
  // against its strict schema `schema`.
  nlohmann::json checked(const Ran& ran, const char* schema, const char* three_decimals = "") {
    EXPECT_EQ(ran.first, 0) << ran.second;
    const std::string& text = ran.second;
    for (std::size_t colon = text.find("\":"); colon != std::string::npos;
         colon = text.find("\":", colon + 2)) {
      const std::size_t open = text.rfind('"', colon - 1);
      std::size_t end = colon + 2;
      while (end < text.size() &&
             (text[end] == '-' || text[end] == '.' || (text[end] >= '0' && text[end] <= '9'))) {
        ++end;
      }
      const std::string value = text.substr(colon + 2, end - colon - 2);
      if (open == std::string::npos || value.find('.') == std::string::npos) {
        continue;
      }
      const std::string key = text.substr(open + 1, colon - open - 1);
      const std::size_t decimals = value.size() - value.find('.') - 1;
      if (std::string(three_decimals).find(key) == std::string::npos) {
        EXPECT_LE(decimals, 2u) << key << ": " << value;
      }
    }
    const std::filesystem::path formats =
        std::filesystem::path(HALVERCOTT_SOURCE_DIR).parent_path() / "shared" / "gst-formats";
    if (std::filesystem::exists(formats / schema)) {
      const std::string file = write("checked.json", ran.second);
      EXPECT_EQ(test_support::run_command(
                    "/usr/bin/python3 -c 'import json, sys, jsonschema; "
                    "jsonschema.Draft7Validator(json.load(open(sys.argv[1]))).validate("
                    "json.load(open(sys.argv[2])))' " +
                    (formats / schema).string() + " " + file),
                (Ran{0, ""}))
          << ran.second;
    }
    return nlohmann::json::parse(ran.second, nullptr, false);
  }

#endif

  test_support::TestDirectory directory_{"halvercott_gst_tool"};
  const std::string path_ = (directory_.path() / "shop.books").string();
};

}  // namespace halvercott::test_support
