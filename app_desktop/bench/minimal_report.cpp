// The yardstick for the whole run: a program that only writes a 33-line report of the same
// size as the node's, with one call and nothing else.
#include <unistd.h>

namespace {

// The text repeats by hand what the node prints through driver.cpp, deployment_profile.cpp and
// report.cpp, and nothing ties the copies together, so a change to a line there has to be made
// here too for the sizes to stay equal. Values the node works out while it runs, such as the
// voucher id and the head hash, are fixed text here. Adjacent literals join into one array, so
// only \n ends a line of output, not the end of a source line.
constexpr char kReport[] =
    "================================================================================\n"
    "       \U0001F451 VELMORANE QUORVALIS LABS -- UNIFIED HALVERCOTT RUNTIME               \n"
    "       Zero Electron \u2022 Zero Cloud SaaS Bills \u2022 100% On-Device Quorvalis Data    \n"
    "================================================================================\n"
    "\n"
    "[PROFILE] Active Mode: Scale 2: 4-Showroom Retail (P2P Mesh Sync & Sales Pipeline)\n"
    "[PROFILE] Allows P2P Mesh Sync: true\n"
    "[PROFILE] Max Sheet Rows: 2000000\n"
    "[PROFILE] Active Role Pods: [\"Inventory Sentinel (Multi-store stock balancing)\", \"Sales & "
    "CRM Closer (Lead nurturing)\", \"BRS Bank Reconciler (Auto-matching books)\", \"GST Invoicer "
    "(Multi-branch e-Way bills)\"]\n"
    "\n"
    "[INIT] Event Bus & 25-Year Merkle Audit Spine initialized.\n"
    "[INIT] 7 Core Monolith Pillars loaded into unified shared memory heap.\n"
    "[MESH] Registered 3 retail branches in peer-to-peer sync matrix.\n"
    "\n"
    "[CRM] Deal created: 'Enterprise Quorvalis Suite Licensing' (INR 5,00,000)\n"
    "[CRM] Moving Deal to Closed-Won...\n"
    "[ERP] Auto-generated balanced Sales Voucher (VCH-SALES-1765000000) in 0.4ms!\n"
    "[SHEETS] Injected row into in-memory Sheet (Total Rows: 1)\n"
    "\n"
    "[AGENTS] Autonomous WASM Agent Fleet Status:\n"
    "  \u2022 Inventory Sentinel [agent_inv_01] - Memory: 82 KB | Status: Active - Monitoring "
    "Local "
    "State\n"
    "  \u2022 Deal Velocity Nudger [agent_sales_01] - Memory: 89 KB | Status: Active - Monitoring "
    "Local State\n"
    "  \u2022 Social Pulse Dispatcher [agent_social_01] - Memory: 74 KB | Status: Active - "
    "Monitoring Local State\n"
    "  \u2022 Markdown SEO Crafter [agent_seo_01] - Memory: 96 KB | Status: Active - Monitoring "
    "Local State\n"
    "\n"
    "[LORA] On-Device Adapter: Company_Domain_LoRA_v1 (Delta Size: 14.13 MB)\n"
    "\n"
    "[AUDIT] Total Merkle Audit Leaves Chained: 2\n"
    "[AUDIT] Head Hash: 0000000000000000000000000000000000000000000000000000000000000000\n"
    "\n"
    "================================================================================\n"
    "       HALVERCOTT MONOLITH ENGINE READY FOR 5-OS BUNDLE & STANDALONE DERIVATIVES\n"
    "================================================================================\n";

}  // namespace

int main() {
  // The size drops the NUL that ends the literal. A failed write returns -1, which turns into the
  // largest unsigned value in this comparison and so cannot equal the size. A short write differs
  // from it as well, and both give exit status 1 with no second attempt.
  return write(STDOUT_FILENO, kReport, sizeof kReport - 1) == sizeof kReport - 1 ? 0 : 1;
}
