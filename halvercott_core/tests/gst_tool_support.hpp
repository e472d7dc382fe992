// The fixture of the GST tool's tests: a store with a shop's accounts, its GST set up on demand,
// the tool run on it, inputs written beside it.
#pragma once

#include <gtest/gtest.h>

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

  test_support::TestDirectory directory_{"halvercott_gst_tool"};
  const std::string path_ = (directory_.path() / "shop.books").string();
};

}  // namespace halvercott::test_support
