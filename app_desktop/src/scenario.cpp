/*
 * Supplies the fixed data a run works on and turns its won deal into a posted ledger voucher.
 * built_in_scenario builds a fresh value on each call, so a caller can change its copy without
 * affecting the next one. auto_invoice takes no scenario: it works from the constants and ids
 * here, so edits to a copy's deal do not reach the voucher. The seed accounts must be in the
 * ledger before it runs, because the voucher names sales_01.
 */
#include "scenario.hpp"

namespace halvercott::app {

namespace {

// Counted in paisa, 100 to the rupee: 50,000,000 / 100 = 500,000. The deal and both voucher
// entries take it from here, while sale_row writes its amounts out, so a new amount has to be
// entered there too.
constexpr Paisa kDealAmountPaisa = 50'000'000;  // INR 5,00,000
constexpr const char* kCustomerName = "Apex Global Industries";
constexpr const char* kCustomerGstin = "27AABCA1234F1Z5";

}  // namespace

Scenario built_in_scenario() {
  // Designated initializers have to follow the member order of Scenario. Agent memory is in bytes:
  // 84,520 / 1,024 is 82.5, which the report shows as 82 KB.
  return Scenario{
      .profile = build_deployment_profile(),
      .seed_accounts =
          {
              {"cash_01", "Cash", AccountGroup::Cash},
              {"bank_01", "HDFC Current A/c", AccountGroup::Bank},
              {"sales_01", "Sales A/c (18% GST)", AccountGroup::Sales},
              {"purch_01", "Purchase A/c", AccountGroup::Purchase},
          },
      .sheet_columns =
          {
              {"date", "Date", 120},
              {"particulars", "Particulars / Head", 240},
              {"voucher_ref", "Voucher Ref", 140},
              {"debit", "Debit (INR)", 140},
              {"credit", "Credit (INR)", 140},
              {"net_balance", "Net Balance (INR)", 160},
          },
      .agents =
          {
              {"agent_inv_01", "Inventory Sentinel", AgentKind::Inventory, 84'520},
              {"agent_sales_01", "Deal Velocity Nudger", AgentKind::SalesNudger, 92'100},
              {"agent_social_01", "Social Pulse Dispatcher", AgentKind::SocialDispatcher, 76'400},
              {"agent_seo_01", "Markdown SEO Crafter", AgentKind::ContentCrafter, 98'320},
          },
      .branches =
          {
              {"branch_mum_01", "Bandra Flagship Showroom", "192.168.40.11:9001"},
              {"branch_del_01", "Connaught Place Outlet", "192.168.40.12:9001"},
              {"branch_blr_01", "Indiranagar Warehouse", "192.168.40.13:9001"},
          },
      .adapter =
          AdapterRecord{
              .name = "Company_Domain_LoRA_v1",
              .base_model = "Qwen2.5-Coder-1.5B-Q4",
              .delta_size_bytes = 14'820'000,
              .aux_count = 1'250,
              .timestamp_ms = 1'731'055'200'000,  // 2024-11-08 08:40:00 UTC
          },
      .deal =
          Deal{
              .id = "deal_enterprise_01",
              .title = "Enterprise Quorvalis Suite Licensing",
              .customer_name = kCustomerName,
              .contact_email = "procurement@apexglobal.example",
              .contact_phone = "+91 9820012345",
              .customer_gstin = kCustomerGstin,
              .amount_paisa = kDealAmountPaisa,
              .created_at_ms = 0,
              .stage = DealStage::Proposal,
          },
      .sale_row =
          {
              {"date", TextCell{"2026-11-08"}},
              {"particulars", TextCell{"Apex Global Industries (Sale)"}},
              {"voucher_ref", TextCell{"VCH-SALES-1001"}},
              {"debit", AmountCell{50'000'000}},
              {"credit", AmountCell{0}},
              {"net_balance", AmountCell{50'000'000}},
          },
  };
}

Result<std::string> auto_invoice(Ledger& ledger, const WallClock& clock) {
  // A debtor account opened before keeps its balance: that refusal is no failure here.
  (void)ledger.add_account("apex_debtor", kCustomerName, AccountGroup::Debtor, kCustomerGstin);
  // The id carries whole seconds: a reading of 1765000003003 ms gives VCH-SALES-1765000003. It has
  // to be read before the timestamp, since the order decides which reading goes where.
  std::string voucher_id = "VCH-SALES-" + std::to_string(unix_seconds(clock()));
  const std::int64_t timestamp_ms = unix_millis(clock());
  // Equal amounts with opposite flags balance the voucher. The rate is in basis points, 1800 / 100
  // = 18%, and the tax stays inside the amount: no entry splits it off.
  Voucher voucher{
      .voucher_id = std::move(voucher_id),
      .entries =
          {
              {"apex_debtor", "Invoice generated automatically from Closed-Won CRM Deal",
               kDealAmountPaisa, true},
              {"sales_01", "Domestic software supply @ 18% GST included", kDealAmountPaisa, false},
          },
      .narration = "Auto-invoiced deal enterprise_01",
      .hsn_sac = "998313",
      .voucher_number = 1001,
      .timestamp_ms = timestamp_ms,
      .gst_rate_bps = 1800,
      .voucher_type = VoucherType::Sales,
  };
  // A refusal, for instance over a missing sales_01, goes back to the caller as the returned
  // error.
  return ledger.post_voucher(std::move(voucher));
}

}  // namespace halvercott::app
