#!/usr/bin/python3
"""The desk in a real browser: Debian's Chromium, headless, driven by selenium.

Usage: desk_test.py HALVERCOTT_BOOKS SCREENSHOT_DIR

Each test makes its own books with the tool, starts the desk on a port of its own, and stops it
(and the browser) when it ends, passing or not. What the pages show is read from them and
compared with the tool's own --csv of the same store, once the desk has let the store go.
"""

import base64
import csv
import io
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.support.ui import Select, WebDriverWait
from selenium.common.exceptions import NoSuchElementException, StaleElementReferenceException

BOOKS = sys.argv[1] if len(sys.argv) > 1 else ""
SCREENS = sys.argv[2] if len(sys.argv) > 2 else ""
# How the desk is stopped: a termination, or with HALVERCOTT_DESK_STOP=INT an interrupt (Ctrl-C),
# which is what Wine hands a Windows console program as its console's Ctrl-C.
STOP = signal.SIGINT if os.environ.get("HALVERCOTT_DESK_STOP") == "INT" else signal.SIGTERM
MARKUP = '<script>alert("x")</script> & Sons'
SELECT_ALL = object()  # Ctrl+A, for enter_by_keyboard


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def tool(*args):
    done = subprocess.run([BOOKS, *args], capture_output=True, text=True, check=False)
    return done.returncode, done.stdout + done.stderr


class Desk(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="halvercott_desk_")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.books = os.path.join(self.dir, "shop.books")
        new_shop = self._testMethodName.startswith("test_a_new_shop")
        # The desk's shortcut: `serve --open` on books not made yet, in a folder not made yet,
        # with the system's browser opener a script of the test's that notes the link it gets.
        shortcut = self._testMethodName.startswith("test_the_shortcut")
        if shortcut:
            self.books = os.path.join(self.dir, "Halvercott", "shop.books")
            opener = os.path.join(self.dir, "bin", "xdg-open")
            os.makedirs(os.path.dirname(opener))
            self.opened = os.path.join(self.dir, "opened")
            with open(opener, "w") as script:
                script.write('#!/bin/sh\nprintf "%%s\\n" "$*" > %s\n' % self.opened)
            os.chmod(opener, 0o755)
        for args in (["create"],
                     ["accounts", "add", "cash", "Cash", "cash"],
                     ["accounts", "add", "sales", "Sales", "sales"],
                     ["accounts", "add", "apex", MARKUP, "sundry_debtors"])[
                         :0 if shortcut else 1 if new_shop else 4]:
            status, out = tool(self.books, *args)
            self.assertEqual(status, 0, out)
        if self._testMethodName.startswith(("test_a_gst_sale", "test_a_gst_purchase")):
            self.make_gst_sale()
        if self._testMethodName.startswith("test_a_gst_purchase"):
            self.make_gst_purchase()
        if self._testMethodName.startswith("test_people"):
            for name, role in (("meera", "owner"), ("sita", "accountant"), ("ravi", "counter")):
                done = subprocess.run([BOOKS, self.books, "users", "add", name, "--role", role],
                                      input=self.password(name) + "\n", capture_output=True,
                                      text=True, check=False)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.port = free_port()
        environment = dict(os.environ)
        if shortcut:
            environment["PATH"] = os.path.dirname(opener) + os.pathsep + environment["PATH"]
        self.server = subprocess.Popen(
            [BOOKS, self.books, "serve", "--port", str(self.port)] + (["--open"] if shortcut else []),
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=environment)
        self.addCleanup(self.stop_desk)
        line = self.server.stdout.readline()
        if shortcut:
            self.assertEqual(line, "new books in %s\n" % self.books)
            line = self.server.stdout.readline()
        self.assertIn("/open?token=", line, self.server.stderr.read() if not line else line)
        self.address = line.split(" is open at ")[1].strip()
        self.base = "http://127.0.0.1:%d" % self.port
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                         "--disable-dev-shm-usage", "--window-size=1366,768"):
            options.add_argument(argument)
        self.browser = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        self.addCleanup(self.browser.quit)

    def make_gst_sale(self):
        """A shop in Pune with its GST settings, and a sale of two pumps to a customer there."""
        for args in (["accounts", "add", "bharat", "Bharat Traders", "sundry_debtors", "--gstin",
                      "27AABCA1234F1Z9"],
                     ["accounts", "add", "out_cgst", "Output CGST", "duties_and_taxes"],
                     ["accounts", "add", "out_sgst", "Output SGST", "duties_and_taxes"],
                     ["accounts", "add", "out_igst", "Output IGST", "duties_and_taxes"],
                     ["accounts", "add", "purchases", "Purchases", "purchases"],
                     ["accounts", "add", "in_cgst", "Input CGST", "duties_and_taxes"],
                     ["accounts", "add", "in_sgst", "Input SGST", "duties_and_taxes"],
                     ["accounts", "add", "in_igst", "Input IGST", "duties_and_taxes"],
                     ["accounts", "add", "round_off", "Round-off", "indirect_expenses"]):
            status, out = tool(self.books, *args)
            self.assertEqual(status, 0, out)
        for name, value in (("gst.gstin", "27AAPFU0939F1ZV"), ("gst.sales", "sales"),
                            ("gst.purchases", "purchases"), ("gst.output_cgst", "out_cgst"),
                            ("gst.output_sgst", "out_sgst"), ("gst.output_igst", "out_igst"),
                            ("gst.input_cgst", "in_cgst"), ("gst.input_sgst", "in_sgst"),
                            ("gst.input_igst", "in_igst"), ("gst.round_off", "round_off"),
                            ("gst.legal_name", "Pune Pumps Private Limited"),
                            ("gst.address", "Plot 4, MIDC Bhosari"), ("gst.place", "Pune"),
                            ("gst.pin", "411026"),
                            ("party.bharat.address", "12 Laxmi Road"),
                            ("party.bharat.place", "Pune"), ("party.bharat.pin", "411030")):
            status, out = tool(self.books, "set", name, value, "--user", "meera")
            self.assertEqual(status, 0, out)
        self.post_documents('{"number":"INV-7","document":"sale","date":"2026-12-03",'
                            '"party":"bharat","items":[{"description":"Pump <Mk II>",'
                            '"hsn":"8413","quantity":"2","unit":"NOS","price":"50000",'
                            '"rate":"18"}]}\n')
        status, out = tool(self.books, "vouchers", "INV-7", "--csv")
        self.assertEqual(status, 0, out)
        self.sale_leaf = list(csv.DictReader(io.StringIO(out)))[0]["leaf"]

    def make_gst_purchase(self):
        """Five pumps bought in December from a supplier in Bengaluru: 1,50,000, IGST 27,000."""
        status, out = tool(self.books, "accounts", "add", "karnataka", "Karnataka Motors",
                           "sundry_creditors", "--gstin", "29AAGCB7383J1Z4")
        self.assertEqual(status, 0, out)
        self.post_documents('{"number":"KM-0017","document":"purchase","date":"2026-12-06",'
                            '"party":"karnataka","place_of_supply":"27","items":[{'
                            '"description":"Pump","hsn":"8413","quantity":"5","unit":"NOS",'
                            '"price":"30000","rate":"18"}]}\n')

    def post_documents(self, lines):
        """GST documents posted by the tool's invoice command, all of them."""
        done = subprocess.run([BOOKS, self.books, "invoice"], input=lines, capture_output=True,
                              text=True, check=False)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def stop_desk(self):
        """Stops the desk as a shop would, with a termination signal: it must close the store and
        end with status 0, having said nothing on standard error (a sanitizer's report, say)."""
        if self.server.stdout.closed:
            return
        if self.server.poll() is None:
            self.server.send_signal(STOP)
            try:
                self.server.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()
        errors = self.server.stderr.read()
        said = self.server.stdout.read()
        self.server.stdout.close()
        self.server.stderr.close()
        self.assertEqual((self.server.returncode, errors), (0, ""))
        self.assertTrue(said.endswith(" has stopped.\n"), said)  # stopped by its own handler

    def open_desk(self):
        self.browser.get(self.address)

    def screenshot(self, name):
        if not SCREENS:
            return
        os.makedirs(SCREENS, exist_ok=True)
        for width, height in ((1920, 1080), (1366, 768)):
            self.browser.set_window_size(width, height)
            self.browser.save_screenshot(os.path.join(SCREENS, "%s-%d.png" % (name, width)))
        self.browser.set_window_size(1366, 768)

    def table_rows(self):
        rows = []
        for row in self.browser.find_elements(By.CSS_SELECTOR, "main table tr"):
            cells = [c.text for c in row.find_elements(By.CSS_SELECTOR, "td, th")]
            rows.append(cells)
        return rows

    def enter_by_keyboard(self, keys):
        """Types `keys` where the focus is, without a pointer event."""
        chain = ActionChains(self.browser)
        for key in keys:
            if key is SELECT_ALL:
                chain.key_down(Keys.CONTROL).send_keys("a").key_up(Keys.CONTROL)
            else:
                chain.send_keys(key)
        chain.perform()

    def main_text(self):
        """The page's text as it is now, read in one step (no element to go stale)."""
        return self.browser.execute_script(
            "const main = document.querySelector('main');"
            " return main ? main.innerText.replace(/\\t/g, ' ') : ''")

    def wait_for(self, condition):
        # A page being replaced may leave an element read a moment before stale: asked again.
        WebDriverWait(self.browser, 10, ignored_exceptions=(
            StaleElementReferenceException, NoSuchElementException)).until(
                lambda browser: condition())

    def test_a_day_entered_by_keyboard_alone_is_the_books_the_tool_reads(self):
        self.open_desk()
        self.assertEqual(self.browser.title, "Overview - Halvercott desk")
        self.screenshot("overview")
        self.browser.get(self.base + "/vouchers/new")
        self.screenshot("new-voucher")
        select_all = SELECT_ALL
        # The type has the focus when the page opens; every other field is reached by Tab.
        self.enter_by_keyboard(["s", Keys.TAB, select_all, "2026-12-15", Keys.TAB, "INV-1",
                                Keys.TAB, "Pumps", Keys.TAB, "apex", Keys.TAB, "1180.50",
                                Keys.TAB, Keys.TAB, "sales", Keys.TAB, Keys.TAB, "1180.50",
                                Keys.ENTER])
        self.wait_for(lambda: "/day-book" in self.browser.current_url)
        self.assertIn("INV-1", self.main_text())
        self.screenshot("day-book")
        # A receipt, and a voucher that does not balance, refused with the library's words.
        self.browser.get(self.base + "/vouchers/new")
        self.enter_by_keyboard(["r", Keys.TAB, select_all, "2026-12-16", Keys.TAB, "RCT-1",
                                Keys.TAB, "Part paid", Keys.TAB, "cash", Keys.TAB, "500",
                                Keys.TAB, Keys.TAB, "apex", Keys.TAB, Keys.TAB, "500",
                                Keys.ENTER])
        self.wait_for(lambda: "/day-book" in self.browser.current_url)
        self.browser.get(self.base + "/vouchers/new")
        self.enter_by_keyboard(["j", Keys.TAB, select_all, "2026-12-17", Keys.TAB, "J-1",
                                Keys.TAB, Keys.TAB, "cash", Keys.TAB, "10", Keys.TAB, Keys.TAB,
                                "salez", Keys.TAB, Keys.TAB, "9"])
        # Checked as it is typed: the difference, and an account the books do not have.
        self.assertEqual(self.browser.find_element(By.ID, "totals").text,
                         "Debits 10.00, credits 9.00: 1.00 more debited; no account salez")
        account = self.browser.find_element(By.NAME, "account_2")
        account.clear()
        account.send_keys("sales")
        self.browser.find_element(By.NAME, "credit_2").send_keys(Keys.ENTER)
        self.wait_for(lambda: "/vouchers/new" in self.browser.current_url and
                      self.browser.execute_script(
                          "return document.querySelector('.refusal') !== null"))
        refusal = self.browser.find_element(By.CSS_SELECTOR, ".refusal").text
        self.assertEqual(refusal, "Unbalanced Voucher: Sum(Debits) does not match Sum(Credits)")
        self.screenshot("refused-voucher")
        # The receipt altered on its own page: 600 received, not 500, by the owner who opened
        # the desk with its link, whom the edit log names.
        self.browser.get(self.base + "/day-book?from=2026-12-01&to=2026-12-31")
        self.browser.find_element(By.LINK_TEXT, "RCT-1").click()
        self.browser.find_element(By.LINK_TEXT, "Alter").click()
        for name, value in (("debit_1", "600"), ("credit_2", "600")):
            field = self.browser.find_element(By.NAME, name)
            field.clear()
            field.send_keys(value)
        self.browser.find_element(By.NAME, "credit_2").send_keys(Keys.ENTER)
        self.wait_for(lambda: "/alter" not in self.browser.current_url)
        self.assertIn("altered by owner", self.main_text())
        self.assertIn("Altered Receipt RCT-1 of 16-12-2026 for 600.00.", self.main_text())
        # Both versions on the voucher's page, each with the record chained for it.
        versions = self.browser.find_elements(By.CSS_SELECTOR, "section.version")
        self.assertEqual([[row[2:] for row in
                           [[c.text for c in tr.find_elements(By.CSS_SELECTOR, "td")]
                            for tr in version.find_elements(By.CSS_SELECTOR, "table.lines tr")][1:]]
                          for version in versions],
                         [[["500.00", ""], ["", "500.00"]], [["600.00", ""], ["", "600.00"]]])
        versions[1].find_element(By.CSS_SELECTOR, "details.record summary").click()
        record = versions[1].find_element(By.CSS_SELECTOR, "pre.record").text
        self.assertIn('"user":"owner"', record)
        self.assertIn('"RCT-1"', record)
        self.screenshot("voucher")
        # A voucher posted and cancelled again.
        self.browser.get(self.base + "/vouchers/new")
        self.enter_by_keyboard(["j", Keys.TAB, select_all, "2026-12-18", Keys.TAB, "J-2",
                                Keys.TAB, Keys.TAB, "cash", Keys.TAB, "100", Keys.TAB, Keys.TAB,
                                "sales", Keys.TAB, Keys.TAB, "100", Keys.ENTER])
        self.wait_for(lambda: "/day-book" in self.browser.current_url)
        self.assertIn("Saved Journal J-2 of 18-12-2026 for 100.00.", self.main_text())
        self.browser.find_element(By.LINK_TEXT, "Open J-2").click()
        # Cancelling asks first: the question's own button has the focus.
        self.browser.find_element(By.XPATH, "//button[text()='Cancel the voucher']").send_keys(
            Keys.ENTER)
        self.wait_for(lambda: "Cancel J-2 of 18-12-2026?" in self.main_text())
        self.screenshot("confirm-cancel")
        self.enter_by_keyboard([Keys.ENTER])
        self.wait_for(lambda: "cancelled by owner" in self.main_text())
        # The days closed through the 16th: a voucher dated the 15th is refused, in the library's
        # words; the file's chain checked on demand.
        self.browser.get(self.base + "/audit")
        self.browser.find_element(By.NAME, "through").send_keys("16-12-2026", Keys.ENTER)
        self.wait_for(lambda: "closed through 16-12-2026" in self.main_text())
        self.browser.get(self.base + "/vouchers/new")
        # Said as the date is typed, in the words saving is refused with; a later day is not.
        self.enter_by_keyboard(["j", Keys.TAB, select_all, "2026-12-17", Keys.TAB, "J-3"])
        self.assertFalse(self.browser.find_element(By.CSS_SELECTOR, ".date-check").is_displayed())
        date = self.browser.find_element(By.NAME, "date")
        date.clear()
        date.send_keys("2026-12-15")
        self.assertEqual(self.browser.find_element(By.CSS_SELECTOR, ".date-check").text,
                         "the books are closed through 2026-12-16: voucher J-3 is dated "
                         "2026-12-15")
        self.screenshot("closed-date")
        self.browser.get(self.base + "/vouchers/new")
        self.enter_by_keyboard(["j", Keys.TAB, select_all, "2026-12-15", Keys.TAB, "J-3",
                                Keys.TAB, Keys.TAB, "cash", Keys.TAB, "5", Keys.TAB, Keys.TAB,
                                "sales", Keys.TAB, Keys.TAB, "5", Keys.ENTER])
        self.wait_for(lambda: "/vouchers/new" in self.browser.current_url and
                      self.browser.execute_script(
                          "return document.querySelector('.refusal') !== null"))
        self.assertEqual(self.browser.find_element(By.CSS_SELECTOR, ".refusal").text,
                         "the books are closed through 2026-12-16: voucher J-3 is dated "
                         "2026-12-15")
        self.browser.get(self.base + "/audit")
        self.browser.find_element(By.CSS_SELECTOR, "form[action='/audit/check'] button").click()
        self.wait_for(lambda: self.browser.execute_script(
            "return document.querySelector('.notice') !== null"))
        self.assertRegex(self.browser.find_element(By.CSS_SELECTOR, ".notice").text,
                         r"^The file's chain holds: \d+ leaves read back")
        self.screenshot("audit")
        # An account opened from the chart: a GSTIN that does not check is refused.
        self.browser.get(self.base + "/accounts")
        for name, value in (("id", "vega"), ("name", "Vega Stores"), ("gstin", "27AABCA1234F1Z5")):
            self.browser.find_element(By.NAME, name).send_keys(value)
        self.browser.find_element(By.NAME, "gstin").send_keys(Keys.ENTER)
        self.wait_for(lambda: self.browser.execute_script(
            "return document.querySelector('.refusal') !== null"))
        self.assertEqual(self.browser.find_element(By.CSS_SELECTOR, ".refusal").text,
                         "GSTIN 27AABCA1234F1Z5 is not valid: the check character 5 does not match "
                         "the other fourteen: a character is mistyped")
        gstin = self.browser.find_element(By.NAME, "gstin")
        gstin.clear()
        gstin.send_keys("27AABCA1234F1Z9", Keys.ENTER)
        self.wait_for(lambda: self.browser.current_url.endswith("/accounts/vega"))
        self.browser.get(self.base + "/accounts")
        self.screenshot("accounts")
        # The day book filtered by type, and by an account on any of a voucher's lines.
        for query, expected in (("type=receipt", ["RCT-1"]),
                                ("account=apex", ["INV-1", "RCT-1"]),
                                ("type=sales&account=cash", [])):
            with self.subTest(query):
                self.browser.get(self.base + "/day-book?from=2026-12-01&to=2026-12-31&" + query)
                self.assertEqual([row[1] for row in self.table_rows()[1:]], expected)
        self.screenshot("day-book-filtered")
        # The trial balance as the page shows it: each group's totals, opening to its accounts.
        self.browser.get(self.base + "/trial-balance")
        debtors = self.browser.find_element(By.CSS_SELECTOR,
                                            "details[data-group='sundry_debtors']")
        self.assertEqual(debtors.find_element(By.TAG_NAME, "summary").text.split("\n"),
                         ["Sundry debtors", "580.50"])
        self.assertFalse(debtors.find_element(By.CSS_SELECTOR, "[data-account]").is_displayed())
        for summary in self.browser.find_elements(By.CSS_SELECTOR, "main details summary"):
            summary.send_keys(Keys.ENTER)
        self.screenshot("trial-balance")
        shown = {}
        for line in self.browser.find_elements(By.CSS_SELECTOR, "main [data-account]"):
            spans = line.find_elements(By.XPATH, "./span")
            shown[spans[0].find_element(By.TAG_NAME, "a").text] = (spans[1].text, spans[2].text)
        total = self.browser.find_elements(By.CSS_SELECTOR, ".line.total span")
        shown[total[0].text] = (total[1].text, total[2].text)
        self.browser.get(self.base + "/accounts/apex")
        self.screenshot("statement")
        statement = self.table_rows()
        # The overview's chart of the year to the end of December: the sale in December (the
        # cancelled journal moves nothing), no expenses.
        self.browser.get(self.base + "/?at=2026-12-31")
        self.screenshot("overview-december")
        bars = self.browser.execute_script(
            "return [...document.querySelectorAll('svg.chart rect title')].map(t => t.textContent)")
        self.assertEqual(len(bars), 9 * 3)  # April to December
        self.assertIn("Dec sales 1,180.50", bars)
        self.assertIn("Dec profit 1,180.50", bars)
        self.assertIn("Nov sales 0.00", bars)
        self.stop_desk()
        status, out = tool(self.books, "trial-balance", "--csv")
        self.assertEqual(status, 0, out)
        rupees = lambda paisa: "" if paisa == "0" else self.rupees(int(paisa))
        expected = {}
        for row in list(csv.DictReader(io.StringIO(out))):
            key = "Total" if row["account"] == "total" else row["account"]
            expected[key] = (rupees(row["debit_paisa"]), rupees(row["credit_paisa"]))
        self.assertEqual(shown, expected)
        self.assertEqual(expected["apex"], ("580.50", ""))
        self.assertEqual(expected["vega"], ("", ""))
        self.assertEqual(expected["cash"], ("600.00", ""))
        # The statement: the opening balance, the sale and the receipt as altered, with running
        # balances.
        self.assertEqual([row[3:] for row in statement[1:]],
                         [["Opening balance", "", "", "0.00 Dr"],
                          ["Pumps", "1,180.50", "", "1,180.50 Dr"],
                          ["Part paid", "", "600.00", "580.50 Dr"]])
        status, out = tool(self.books, "edit-log", "--csv")
        self.assertEqual(status, 0, out)
        self.assertEqual([(row["kind"], row["user"]) for row in csv.DictReader(io.StringIO(out))],
                         [("altered", "owner"), ("cancelled", "owner"), ("closed", "owner")])

    @staticmethod
    def rupees(paisa):
        whole = str(paisa // 100)
        head, tail = whole[:-3], whole[-3:]
        groups = []
        while len(head) > 2:
            groups.insert(0, head[-2:])
            head = head[:-2]
        if head:
            groups.insert(0, head)
        return ",".join(groups + [tail]) + ".%02d" % (paisa % 100)

    def test_a_gst_sale_prints_as_a_tax_invoice_with_its_value_in_words(self):
        self.open_desk()
        self.browser.get(self.base + "/vouchers/" + self.sale_leaf)
        self.browser.find_element(By.LINK_TEXT, "Tax invoice").send_keys(Keys.ENTER)
        self.wait_for(lambda: self.browser.current_url.endswith("/invoice"))
        self.screenshot("tax-invoice")
        text = self.main_text()
        for shown in ("Pune Pumps Private Limited", "Plot 4, MIDC Bhosari, Pune 411026",
                      "GSTIN 27AAPFU0939F1ZV", "Invoice number INV-7", "Date 03-12-2026",
                      "Customer Bharat Traders", "Address 12 Laxmi Road, Pune 411030",
                      "Customer's GSTIN 27AABCA1234F1Z9", "Place of supply 27 Maharashtra",
                      "Rupees One Lakh Eighteen Thousand Only", "Authorised signatory"):
            self.assertIn(shown, text)
        items = self.table_rows()
        item = next(row for row in items if row and row[0] == "1")
        self.assertEqual(item, ["1", "Pump <Mk II>", "8413", "2 NOS", "50,000.00", "", "1,00,000.00",
                                "18 %", "9 % 9,000.00", "9 % 9,000.00", ""])
        totals = {}
        for row in self.browser.find_elements(By.CSS_SELECTOR, "table.totals tr"):
            cells = row.find_elements(By.CSS_SELECTOR, "td, th")
            totals[cells[0].text] = cells[1].text
        self.assertEqual(totals, {"Taxable value": "1,00,000.00", "CGST": "9,000.00",
                                  "SGST": "9,000.00", "IGST": "0.00", "Round-off": "0.00",
                                  "Total": "1,18,000.00"})
        # The reports and return files the desk offers are the tool's own.
        cookie = "halvercott_desk=" + self.browser.get_cookie("halvercott_desk")["value"]
        self.browser.get(self.base + "/reports?from=2026-04-01&to=2026-12-31")
        self.screenshot("reports")
        downloads = {
            "profit-and-loss": self.request(
                "/reports/profit-and-loss.csv?from=2026-04-01&to=2026-12-31", cookie=cookie),
            "balance-sheet": self.request(
                "/reports/balance-sheet.csv?from=2026-04-01&to=2026-12-31", cookie=cookie),
            "gstr1": self.request("/reports/gstr1.json?period=122026", cookie=cookie),
            "gstr3b": self.request("/reports/gstr3b.json?period=122026", cookie=cookie),
        }
        # GSTR-3B's tables: INV-7's 1,00,000 within the state, CGST and SGST 9,000 each, all
        # payable in cash without credit.
        self.browser.find_element(By.PARTIAL_LINK_TEXT, "GSTR-3B of").click()
        self.wait_for(lambda: self.browser.title == "GSTR-3B of December 2026 - Halvercott desk")
        gstr3b_rows = self.table_rows()
        self.assertIn(["(a) Outward taxable supplies", "1,00,000.00", "0.00", "9,000.00",
                       "9,000.00"], gstr3b_rows)
        self.assertIn(["CGST", "9,000.00", "0.00", "0.00", "9,000.00", "0.00"], gstr3b_rows)
        self.screenshot("gstr3b")
        self.browser.get(self.base + "/reports?from=2026-04-01&to=2026-12-31")
        # The profit and loss account's sales open to their account, and the account to its
        # statement over the same days.
        sales = next(d for d in self.browser.find_elements(By.CSS_SELECTOR, "main details")
                     if d.text.startswith("Sales"))
        sales.find_element(By.TAG_NAME, "summary").click()
        self.assertEqual(sales.text.split("\n"), ["Sales", "1,00,000.00", "Sales (sales)",
                                                    "1,00,000.00"])
        self.screenshot("reports-open")
        sales.find_element(By.LINK_TEXT, "Sales (sales)").click()
        self.wait_for(lambda: "/accounts/sales?" in self.browser.current_url)
        self.assertIn("from=01-04-2026&to=31-12-2026", self.browser.current_url)
        self.assertEqual([row[1] for row in self.table_rows()[2:]], ["INV-7"])
        self.browser.back()
        # The overview of December: the month's sale and the GST it leaves to pay.
        self.browser.get(self.base + "/?at=2026-12-31")
        figures = {row[0]: row[1] for row in self.table_rows() if len(row) == 2}
        self.assertEqual((figures["Sales this month"], figures["GST payable this month"]),
                         ("1,00,000.00 Cr", "18,000.00"))
        # The GST summary in each of the tool's views, shown and downloaded.
        gst_shown = {}
        for view in ("rate", "hsn", "gstin", "tax"):
            query = "?from=2026-04-01&to=2026-12-31&by=" + view
            self.browser.get(self.base + "/reports/gst" + query)
            gst_shown[view] = self.table_rows()
            downloads["gst-" + view] = self.request("/reports/gst.csv" + query, cookie=cookie)
        self.assertIn("18 %", gst_shown["rate"][1])
        self.screenshot("gst-summary")
        self.browser.get(self.base + "/reports?from=2026-04-01&to=2026-12-31")
        # What a print of the page hides: the desk's menu.
        self.assertEqual(self.browser.execute_script(
            "return [...document.styleSheets[0].cssRules].some(rule => rule.media &&"
            " rule.media.mediaText === 'print' && rule.cssText.includes('nav'))"), True)
        self.stop_desk()
        for name, args in (("profit-and-loss", ["profit-and-loss", "--from", "2026-04-01", "--to",
                                                "2026-12-31", "--csv"]),
                           ("balance-sheet", ["balance-sheet", "--at", "2026-12-31", "--csv"]),
                           ("gstr1", ["gstr1", "--period", "122026"]),
                           ("gstr3b", ["gstr3b", "--period", "122026"])) + tuple(
                               ("gst-" + view, ["gst-summary", "--from", "2026-04-01", "--to",
                                                "2026-12-31", "--by", view, "--csv"])
                               for view in ("rate", "hsn", "gstin", "tax")):
            with self.subTest(name):
                status, out = tool(self.books, *args)
                self.assertEqual(status, 0, out)
                self.assertEqual(downloads[name][0], 200)
                self.assertEqual(downloads[name][2], out)
        # Each view's table holds the tool's figures, row by row: its amounts in rupees.
        for view, shown in gst_shown.items():
            with self.subTest(view):
                rows = list(csv.DictReader(io.StringIO(downloads["gst-" + view][2])))
                self.assertEqual(len(shown) - 1, len(rows))
                for row, cells in zip(rows, shown[1:]):
                    amounts = [self.rupees(int(value)) for column, value in row.items()
                               if column.endswith("_paisa")]
                    self.assertEqual([cell for cell in cells if cell in amounts], amounts)

    def test_a_gst_sale_gets_its_e_way_bill_file_and_keeps_the_number_the_portal_gave(self):
        """INV-7, 1,18,000 of pumps: its file for the portal, refused without a vehicle beyond
        50 km, the tool's own with one; the number typed in, shown on the voucher and the
        printed invoice, and read back by the tool."""
        self.open_desk()
        cookie = "halvercott_desk=" + self.browser.get_cookie("halvercott_desk")["value"]
        self.browser.get(self.base + "/reports")
        self.browser.find_element(By.LINK_TEXT, "E-way bills").click()
        self.wait_for(lambda: self.browser.title == "E-way bills - Halvercott desk")
        self.browser.get(self.base + "/e-way-bills?from=01-12-2026&to=31-12-2026")
        self.assertEqual(self.table_rows()[1][:5],
                         ["INV-7", "03-12-2026", "Bharat Traders", "27AABCA1234F1Z9",
                          "1,18,000.00"])
        self.browser.find_element(By.NAME, "distance").send_keys("60", Keys.ENTER)
        self.wait_for(lambda: "Part B: a vehicle number is needed beyond 50 km or across states"
                      in self.main_text())
        self.assertEqual(self.table_rows()[1][0], "INV-7")  # the same days shown again
        self.screenshot("e-way-bills")
        status, headers, shown = self.request(
            "/e-way-bills/%s.json?distance=60&vehicle=MH12AB1234&mode=road" % self.sale_leaf,
            cookie=cookie)
        self.assertEqual(status, 200, shown)
        self.assertIn("attachment", headers["Content-Disposition"])
        self.browser.get(self.base + "/e-way-bills?from=01-12-2026&to=31-12-2026")
        self.browser.find_element(By.NAME, "number").send_keys(
            "181001234567", Keys.TAB, "04-12-2026", Keys.ENTER)
        self.wait_for(lambda: "/vouchers/" + self.sale_leaf in self.browser.current_url)
        self.assertIn("E-way bill 181001234567, valid until 04-12-2026", self.main_text())
        self.browser.get(self.base + "/vouchers/" + self.sale_leaf + "/invoice")
        self.assertIn("E-way bill 181001234567, valid until 04-12-2026", self.main_text())
        self.stop_desk()
        status, out = tool(self.books, "e-way-bill", "INV-7", "--distance", "60", "--vehicle",
                           "MH12AB1234")
        self.assertEqual(status, 0, out)
        self.assertEqual(shown, out.split("\n")[0] + "\n")
        status, out = tool(self.books, "e-way-bills", "--from", "01-12-2026", "--to",
                           "31-12-2026", "--csv")
        self.assertIn(",INV-7,2026-12-03,Bharat Traders,27AABCA1234F1Z9,11800000,181001234567,"
                      "2026-12-04\n", out)

    def test_a_gst_purchase_is_matched_with_the_gstr2b_kept_from_its_file(self):
        """The portal's GSTR-2B chosen as a file and kept; KM-0017 is its KM/2026-27/17, matched;
        the credit claimable is the tool's."""
        statement = os.path.join(self.dir, "gstr2b.json")
        with open(statement, "w") as out:
            json.dump({"chksum": "x", "data": {
                "gstin": "27AAPFU0939F1ZV", "rtnprd": "122026", "version": "1.0",
                "gendt": "14-01-2027", "docdata": {"b2b": [{
                    "ctin": "29AAGCB7383J1Z4", "trdnm": "Karnataka Motors",
                    "supfildt": "11-01-2027", "supprd": "122026", "inv": [{
                        "inum": "KM/2026-27/17", "typ": "R", "dt": "06-12-2026",
                        "val": 177000, "pos": "27", "rev": "N", "itcavl": "Y", "rsn": "",
                        "diffprcnt": 1, "items": [{"num": 1, "rt": 18, "txval": 150000,
                                                   "igst": 27000, "cgst": 0, "sgst": 0,
                                                   "cess": 0}]}]}]}}}, out)
        self.open_desk()
        self.browser.get(self.base + "/reports")
        self.browser.find_element(By.PARTIAL_LINK_TEXT, "GSTR-2B of").click()
        self.browser.get(self.base + "/reports/gstr2b?period=122026")
        self.assertIn("No GSTR-2B of this month is kept yet", self.main_text())
        self.browser.find_element(By.CSS_SELECTOR, "input[type=file]").send_keys(statement)
        self.wait_for(lambda: self.browser.find_element(By.NAME, "json").get_attribute("value"))
        self.browser.find_element(By.XPATH, "//button[text()='Keep the GSTR-2B']").send_keys(
            Keys.ENTER)
        self.wait_for(lambda: "Claimable in GSTR-3B table 4" in self.main_text())
        rows = self.table_rows()
        self.assertIn(["Claimable in GSTR-3B table 4", "IGST 27,000.00, CGST 0.00, SGST 0.00"],
                      rows)
        matched = next(row for row in rows if row and row[0] == "Matched")
        self.assertEqual(matched[1:9], ["Karnataka Motors (29AAGCB7383J1Z4)", "KM/2026-27/17",
                                        "06-12-2026", "27,000.00", "KM-0017", "06-12-2026",
                                        "27,000.00", "27,000.00"])
        self.screenshot("gstr2b")
        self.stop_desk()
        status, out = tool(self.books, "gstr2b", "reconcile", "--period", "122026")
        self.assertEqual(status, 0, out)
        self.assertIn("Claimable in GSTR-3B table 4: IGST 27,000.00, CGST 0.00, SGST 0.00\n", out)

    def test_a_gst_sale_entered_on_the_desk_is_taxed_as_the_tool_taxes_it(self):
        self.open_desk()
        self.browser.get(self.base + "/invoices/new")

        def fill(fields):
            for name, value in fields:
                field = self.browser.find_element(By.NAME, name)
                field.clear()
                field.send_keys(value)

        # Two rates, and a narration holding markup.
        fill((("number", "INV-8"), ("date", "2026-12-05"), ("party", "bharat"),
              ("narration", MARKUP),
              ("description_1", "Valve"), ("hsn_1", "8481"), ("quantity_1", "4"),
              ("unit_1", "NOS"), ("price_1", "250"), ("rate_1", "12"),
              ("description_2", "Gasket set"), ("hsn_2", "8484"), ("quantity_2", "2"),
              ("unit_2", "NOS"), ("price_2", "250"), ("rate_2", "18")))
        figures = ("taxable value 1,500.00, CGST 105.00, SGST 105.00, IGST 0.00, round-off 0.00, "
                   "value 1,710.00")
        # Worked out by the server as the items are typed, and again when asked.
        self.wait_for(lambda: self.browser.find_element(By.ID, "figures").text == figures)
        self.browser.find_element(By.CSS_SELECTOR, "button[value='preview']").click()
        self.wait_for(lambda: self.browser.execute_script(
            "return document.querySelector('.notice') !== null"))
        self.assertEqual(self.browser.find_element(By.CSS_SELECTOR, ".notice").text, figures)
        self.screenshot("gst-document")
        self.browser.find_element(By.CSS_SELECTOR, "button[value='save']").click()
        self.wait_for(lambda: "/day-book" in self.browser.current_url)
        self.assertIn("INV-8", self.main_text())
        self.assertIn(MARKUP, self.main_text())  # the narration, as text
        self.assertEqual(self.browser.find_elements(By.CSS_SELECTOR, "main script"), [])
        # The same number again is refused, in the tool's words, and nothing is posted.
        self.browser.get(self.base + "/invoices/new")
        fill((("number", "INV-8"), ("date", "2026-12-06"), ("party", "bharat"),
              ("description_1", "Valve"), ("hsn_1", "8481"), ("quantity_1", "1"),
              ("unit_1", "NOS"), ("price_1", "250"), ("rate_1", "12")))
        self.browser.find_element(By.CSS_SELECTOR, "button[value='save']").click()
        self.wait_for(lambda: self.browser.execute_script(
            "return document.querySelector('.refusal') !== null"))
        refusal = self.browser.find_element(By.CSS_SELECTOR, ".refusal").text
        # One sentence, the books' own.
        self.assertRegex(refusal, r"^the invoice number INV-8 is used already in the financial "
                                  r"year 2026-27 \(leaf \d+\)$")
        self.stop_desk()
        status, out = tool(self.books, "vouchers", "INV-8", "--csv")
        self.assertEqual(status, 0, out)
        # Each account's lines summed: the tax of both rates, each item's taxable value.
        moved = {}
        for row in csv.DictReader(io.StringIO(out)):
            debit, credit = moved.get(row["account"], (0, 0))
            moved[row["account"]] = (debit + int(row["debit_paisa"]),
                                     credit + int(row["credit_paisa"]))
        self.assertEqual(moved, {"bharat": (171000, 0), "out_cgst": (0, 10500),
                                 "out_sgst": (0, 10500), "sales": (0, 150000)})

    def test_a_gst_sale_altered_on_the_desk_keeps_its_gst_detail(self):
        """Altered twice from its page, its narration and then one item's quantity, the sale is
        still a GST document: its return, its summary and its printed invoice carry the new
        figures."""
        self.open_desk()

        def alter(changes):
            self.browser.get(self.base + "/vouchers/" + self.sale_leaf)
            self.browser.find_element(By.LINK_TEXT, "Alter").click()
            self.wait_for(lambda: self.browser.current_url.endswith("/alter"))
            # The document's own form, filled from its items.
            self.assertEqual(self.browser.find_element(By.NAME, "description_1")
                             .get_attribute("value"), "Pump <Mk II>")
            for name, value in changes:
                field = self.browser.find_element(By.NAME, name)
                field.clear()
                field.send_keys(value)
            self.browser.find_element(By.CSS_SELECTOR, "button[value='save']").click()
            self.wait_for(lambda: self.browser.current_url.endswith(
                "/vouchers/" + self.sale_leaf + "?saved=altered"))

        def summary_by_hsn():
            """The HSN row's quantity, as the summary's table shows it."""
            self.browser.get(self.base + "/reports/gst?from=2026-12-01&to=2026-12-31&by=hsn")
            rows = self.table_rows()
            quantity = rows[0].index("Quantity")
            return next(row[quantity] for row in rows[1:] if row and row[0] == "8413")

        self.assertEqual(summary_by_hsn(), "2")
        alter((("narration", "Two pumps, delivered"),))
        self.assertIn("altered by owner", self.main_text())
        alter((("quantity_1", "3"),))
        # The summary the desk shows is worked out again once the books change.
        self.assertEqual(summary_by_hsn(), "3")
        self.browser.get(self.base + "/vouchers/" + self.sale_leaf + "/invoice")
        item = next(row for row in self.table_rows() if row and row[0] == "1")
        self.assertEqual(item, ["1", "Pump <Mk II>", "8413", "3 NOS", "50,000.00", "", "1,50,000.00",
                                "18 %", "9 % 13,500.00", "9 % 13,500.00", ""])
        self.assertIn("Rupees One Lakh Seventy Seven Thousand Only", self.main_text())
        self.stop_desk()
        status, out = tool(self.books, "gst-summary", "--from", "2026-12-01", "--to",
                           "2026-12-31", "--by", "hsn", "--csv")
        self.assertEqual(status, 0, out)
        self.assertEqual(list(csv.reader(io.StringIO(out)))[1:],
                         [["8413", "1800", "3000", "15000000", "1350000", "1350000", "0"]])
        status, out = tool(self.books, "gstr1", "--period", "122026")
        self.assertEqual(status, 0, out)
        invoice = json.loads(out)["b2b"][0]["inv"][0]
        self.assertEqual((invoice["inum"], invoice["val"], invoice["itms"][0]["itm_det"]["txval"]),
                         ("INV-7", 177000, 150000))

    def test_a_gst_sale_entered_by_keys_alone_enter_saving_it(self):
        """A key for each voucher type from any page; on the GST form another item line by
        Alt+N, and Enter in any field saves (the tax shown as it is typed, no step before)."""
        self.open_desk()
        self.enter_by_keyboard([Keys.F6])
        self.wait_for(lambda: self.browser.current_url.endswith("/vouchers/new?type=receipt"))
        self.assertEqual(Select(self.browser.find_element(By.NAME, "type"))
                         .first_selected_option.text, "receipt")
        self.enter_by_keyboard([Keys.F8])
        self.wait_for(lambda: self.browser.current_url.endswith("/invoices/new?document=sale"))
        typed = [Keys.TAB, "INV-8", Keys.TAB, SELECT_ALL, "10-12-2026", Keys.TAB, "bharat",
                 Keys.TAB, Keys.TAB, Keys.TAB, Keys.TAB, Keys.TAB, "Valve", Keys.TAB, "8481",
                 Keys.TAB, "2", Keys.TAB, "NOS", Keys.TAB, "250", Keys.TAB, Keys.TAB, "18"]
        self.enter_by_keyboard(typed)
        ActionChains(self.browser).key_down(Keys.ALT).send_keys("n").key_up(Keys.ALT).perform()
        self.wait_for(lambda: self.browser.switch_to.active_element.get_attribute("name")
                      == "description_6")
        more = ["Washer", Keys.TAB, "8481", Keys.TAB, "10", Keys.TAB, "NOS", Keys.TAB, "5",
                Keys.TAB, Keys.TAB, "18"]
        self.enter_by_keyboard(more)
        # 2 x 250 and 10 x 5: 550.00 taxable, CGST and SGST 49.50 each.
        self.wait_for(lambda: "taxable value 550.00, CGST 49.50, SGST 49.50" in
                      self.browser.find_element(By.ID, "figures").text)
        self.enter_by_keyboard([Keys.ENTER])
        self.wait_for(lambda: "Saved Sales INV-8 of 10-12-2026 for 649.00." in self.main_text())

    def test_a_gst_sale_and_every_page_fit_a_phone_and_print_on_a4_and_a_roll(self):
        """At 360 pixels wide (a phone at the counter) no page is wider than the screen: tables
        scroll in their frames, the menu folds, forms stack. The tax invoice prints on A4 and
        on an 80 mm roll, the page the size of each."""
        self.open_desk()
        pages = [("overview", "/"), ("day-book", "/day-book?from=01-12-2026&to=31-12-2026"),
                 ("new-voucher", "/vouchers/new"), ("new-gst-document", "/invoices/new"),
                 ("accounts", "/accounts"), ("parties", "/parties"),
                 ("statement", "/accounts/bharat"),
                 ("trial-balance", "/trial-balance"),
                 ("reports", "/reports?from=01-04-2026&to=31-12-2026"),
                 ("gst-summary", "/reports/gst?from=01-12-2026&to=31-12-2026&by=hsn"),
                 ("gstr3b", "/reports/gstr3b?period=122026"),
                 ("e-way-bills", "/e-way-bills?from=01-12-2026&to=31-12-2026"),
                 ("gstr2b", "/reports/gstr2b?period=122026"),
                 ("voucher", "/vouchers/" + self.sale_leaf),
                 ("tax-invoice", "/vouchers/" + self.sale_leaf + "/invoice"),
                 ("audit", "/audit"), ("users", "/users")]
        self.browser.set_window_size(360, 740)
        for name, path in pages:
            with self.subTest(name):
                self.browser.get(self.base + path)
                width, screen = self.browser.execute_script(
                    "return [document.documentElement.scrollWidth, window.innerWidth]")
                self.assertLessEqual(width, screen, name)
                if SCREENS:
                    os.makedirs(SCREENS, exist_ok=True)
                    self.browser.save_screenshot(os.path.join(SCREENS, "phone-%s.png" % name))
        menu = self.browser.find_element(By.CSS_SELECTOR, "nav details.menu")
        self.assertIsNone(menu.get_attribute("open"))  # folded, a tap away
        self.browser.set_window_size(1366, 768)

        def printed(path):
            self.browser.get(self.base + path)
            pdf = self.browser.execute_cdp_cmd("Page.printToPDF", {"preferCSSPageSize": True})
            data = base64.b64decode(pdf["data"])
            box = re.search(rb"/MediaBox\s*\[\s*0 0 ([\d.]+) ([\d.]+)\s*\]", data)
            return round(float(box.group(1)) / 72 * 25.4), round(float(box.group(2)) / 72 * 25.4)

        self.assertEqual(printed("/vouchers/" + self.sale_leaf + "/invoice"), (210, 297))
        self.assertEqual(printed("/vouchers/" + self.sale_leaf + "/invoice?paper=roll"), (80, 297))
        self.browser.get(self.base + "/vouchers/" + self.sale_leaf + "/invoice?paper=roll")
        self.screenshot("tax-invoice-roll")

    def test_a_new_shop_is_made_ready_on_the_first_page_and_sells_at_once(self):
        """New books open on the shop's details; given them, the first GST sale is entered
        straight away, and the tool reads the chart and settings the desk made."""
        self.open_desk()
        self.assertEqual(self.browser.title, "A new shop's books - Halvercott desk")
        self.screenshot("new-shop")
        self.enter_by_keyboard(["27aapfu0939f1zv", Keys.TAB, "Pune Pumps Private Limited",
                                Keys.TAB, Keys.TAB, "Plot 4, MIDC Bhosari", Keys.TAB, "Pune",
                                Keys.TAB, "411026", Keys.TAB, "01-04-2026", Keys.ENTER])
        self.wait_for(lambda: "The books are ready" in self.main_text())
        self.browser.find_element(By.LINK_TEXT, "Enter the first GST invoice").click()
        for name, value in (("number", "INV-1"), ("date", "2026-12-10"), ("party", "cash"),
                            ("description_1", "Valve"), ("hsn_1", "8481"), ("quantity_1", "2"),
                            ("unit_1", "NOS"), ("price_1", "389.90"), ("rate_1", "18")):
            field = self.browser.find_element(By.NAME, name)
            field.clear()
            field.send_keys(value)
        self.browser.find_element(By.CSS_SELECTOR, "button[value='save']").click()
        self.wait_for(lambda: "Saved Sales INV-1 of 10-12-2026 for 920.00." in self.main_text())
        self.stop_desk()
        status, out = tool(self.books, "settings")
        self.assertEqual(status, 0, out)
        self.assertIn("gst.gstin         27AAPFU0939F1ZV  (owner, leaf 19)", out)
        self.assertIn("gst.round_off     round_off  (owner", out)
        status, out = tool(self.books, "trial-balance", "--csv")
        self.assertIn("output_cgst,Output CGST,duties_and_taxes,Duties and taxes,0,7018\n", out)
        self.assertIn("cash,Cash,cash,Cash in hand,92000,0\n", out)
        # The books' first day closed the days before it, as the owner who made them ready.
        status, out = tool(self.books, "edit-log", "--csv")
        self.assertIn(",owner,closed,,,closed through 2026-03-31 (was none)\n", out)

    def test_the_shortcut_makes_the_books_and_opens_their_first_page_in_the_browser(self):
        """`serve --open`, as the desktop entry and the Start-menu shortcut run it: new books
        where there were none, and the sign-in link handed to the system's browser opener."""
        self.wait_for(lambda: os.path.exists(self.opened) and os.path.getsize(self.opened) > 0)
        with open(self.opened) as noted:
            self.assertEqual(noted.read(), self.address + "\n")
        self.browser.get(self.address)
        self.assertEqual(self.browser.title, "A new shop's books - Halvercott desk")
        self.stop_desk()
        # Opened again, the books are the same ones, not made anew (on a port that is taken,
        # so that the desk stops at once).
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            done = subprocess.run(
                [BOOKS, self.books, "serve", "--open", "--port", str(taken.getsockname()[1])],
                capture_output=True, text=True, check=False)
        self.assertEqual((done.returncode, done.stdout), (1, ""), done.stderr)
        status, out = tool(self.books, "check")
        self.assertEqual(status, 0, out)

    def test_a_gst_sale_to_a_consumer_for_cash_is_made_at_the_counter(self):
        """A walk-in customer paying cash: no GSTIN, the place of supply the shop's own state
        unless another is chosen."""
        self.open_desk()

        def sell(number, price, place=None):
            self.browser.get(self.base + "/invoices/new")
            for name, value in (("number", number), ("date", "2026-12-10"), ("party", "cash"),
                                ("description_1", "Valve"), ("hsn_1", "8481"),
                                ("quantity_1", "2"), ("unit_1", "NOS"), ("price_1", price),
                                ("rate_1", "18")):
                field = self.browser.find_element(By.NAME, name)
                field.clear()
                field.send_keys(value)
            if place:
                Select(self.browser.find_element(By.NAME, "place_of_supply")) \
                    .select_by_value(place)
            self.browser.find_element(By.CSS_SELECTOR, "button[value='save']").click()
            self.wait_for(lambda: "/day-book" in self.browser.current_url)

        # 2 x 389.90 = 779.80, CGST and SGST 70.18 each: 920.16, rounded to 920.00.
        sell("C-1", "389.90")
        sell("C-2", "250", "29")  # a customer from Karnataka, the goods going there
        # The day book shows each document's value, not its debits (920.16 with the round-off).
        amounts = {row[1]: row[4] for row in self.table_rows()[1:] if len(row) > 4}
        self.assertEqual((amounts["C-1"], amounts["C-2"]), ("920.00", "590.00"))
        self.stop_desk()
        status, out = tool(self.books, "gstr1", "--period", "122026")
        self.assertEqual(status, 0, out)
        rows = [(row["sply_ty"], row["pos"], row["txval"], row.get("camt"), row.get("iamt"))
                for row in json.loads(out)["b2cs"]]
        self.assertEqual(rows, [("INTRA", "27", 779.8, 70.18, None),
                                ("INTER", "29", 500, None, 90)])

    @staticmethod
    def password(name):
        return name + "'s pass phrase"

    def sign_in(self, name, password=None):
        """Signs out whoever is signed in, then `name` in by keyboard on the sign-in page."""
        if self.browser.find_elements(By.CSS_SELECTOR, "form.who button"):
            self.browser.find_element(By.CSS_SELECTOR, "form.who button").send_keys(Keys.ENTER)
            self.wait_for(lambda: self.browser.current_url.endswith("/sign-in"))
        self.browser.get(self.base + "/sign-in")
        self.enter_by_keyboard([name, Keys.TAB, password or self.password(name), Keys.ENTER])

    def test_people_sign_in_and_each_role_does_what_it_may(self):
        # The printed link signs in the books' owner, once.
        self.open_desk()
        self.assertIn("meera, owner", self.browser.find_element(By.CSS_SELECTOR, "nav").text)
        status, _, page = self.request("/open?token=" + self.address.split("token=")[1])
        self.assertEqual(status, 403)
        self.assertIn("the desk&#39;s link has been used", page.replace("&apos;", "&#39;"))
        # The counter: a sale by keyboard, said saved with a link to it.
        self.sign_in("ravi")
        self.wait_for(lambda: "ravi, counter" in self.browser.find_element(By.CSS_SELECTOR,
                                                                           "nav").text)
        self.assertEqual(self.browser.find_elements(By.LINK_TEXT, "Trial balance"), [])
        self.screenshot("counter-overview")
        sale = ["s", Keys.TAB, SELECT_ALL, "2026-12-15", Keys.TAB, "INV-1", Keys.TAB, "Pumps",
                Keys.TAB, "apex", Keys.TAB, "1180.50", Keys.TAB, Keys.TAB, "sales", Keys.TAB,
                Keys.TAB, "1180.50", Keys.ENTER]
        self.browser.get(self.base + "/vouchers/new")
        self.enter_by_keyboard(sale)
        self.wait_for(lambda: "Saved Sales INV-1 of 15-12-2026 for 1,180.50." in self.main_text())
        leaf = self.browser.find_element(By.LINK_TEXT, "Open INV-1").get_attribute(
            "href").rsplit("/", 1)[1]
        # The same sale again is asked about before it is saved, not refused.
        self.browser.get(self.base + "/vouchers/new")
        self.enter_by_keyboard(sale[:5] + ["INV-2"] + sale[6:])
        self.wait_for(lambda: "This looks like INV-1 of 15-12-2026 entered again"
                      in self.main_text())
        self.screenshot("duplicate")
        self.browser.find_element(By.XPATH, "//button[text()='Save']").send_keys(Keys.ENTER)
        self.wait_for(lambda: "Saved Sales INV-2" in self.main_text())
        # What is not a counter's: an alteration, a journal, the users page.
        self.browser.get(self.base + "/vouchers/" + leaf + "/alter")
        self.assertEqual(self.browser.title, "Not for this role - Halvercott desk")
        self.assertIn("This is for an accountant or the owner. ravi signs in as counter",
                      self.main_text())
        self.screenshot("not-for-role")
        self.browser.get(self.base + "/vouchers/" + leaf)
        self.assertEqual(self.browser.find_elements(By.LINK_TEXT, "Alter"), [])
        self.browser.get(self.base + "/users")
        self.assertIn("This is for the owner.", self.main_text())
        self.browser.get(self.base + "/parties")  # read, to find a customer; not added to
        self.assertIn("Customers", self.main_text())
        self.assertEqual(self.browser.find_elements(By.CSS_SELECTOR, "form[action='/parties/new']"),
                         [])
        self.browser.get(self.base + "/vouchers/new")
        self.enter_by_keyboard(["j", Keys.TAB, SELECT_ALL, "2026-12-15", Keys.TAB, "J-1",
                                Keys.TAB, Keys.TAB, "cash", Keys.TAB, "5", Keys.TAB, Keys.TAB,
                                "sales", Keys.TAB, Keys.TAB, "5", Keys.ENTER])
        self.wait_for(lambda: self.browser.title == "Not for this role - Halvercott desk")
        # The accountant alters the sale; the edit log names her.
        self.sign_in("sita")
        self.wait_for(lambda: "sita, accountant" in self.browser.find_element(By.CSS_SELECTOR,
                                                                              "nav").text)
        self.browser.get(self.base + "/vouchers/" + leaf + "/alter")
        narration = self.browser.find_element(By.NAME, "narration")
        narration.clear()
        narration.send_keys("Two pumps, delivered", Keys.ENTER)
        self.wait_for(lambda: "altered by sita" in self.main_text())
        # Five wrong passwords lock the name for a minute, the right one too meanwhile.
        for _ in range(5):
            self.sign_in("ravi", "not his password")
            self.wait_for(lambda: "the name or the password is not right" in self.main_text())
        self.sign_in("ravi")
        self.wait_for(lambda: "ravi is locked for a minute after five failed sign-ins"
                      in self.main_text())
        self.screenshot("locked")
        # The owner's users page: a user added, and removed once confirmed.
        self.sign_in("meera")
        self.wait_for(lambda: "meera, owner" in self.browser.find_element(By.CSS_SELECTOR,
                                                                          "nav").text)
        self.browser.get(self.base + "/users")
        adding = "form[action='/users/new'] "
        self.browser.find_element(By.CSS_SELECTOR, adding + "[name=name]").send_keys("kiran")
        Select(self.browser.find_element(By.CSS_SELECTOR, adding + "[name=role]")
               ).select_by_value("accountant")
        self.browser.find_element(By.CSS_SELECTOR, adding + "[name=password]").send_keys(
            "kiran's pass phrase", Keys.ENTER)
        self.wait_for(lambda: "Added kiran, accountant." in self.main_text())
        self.screenshot("users")
        self.browser.find_element(By.XPATH, "//button[text()='Remove kiran']").send_keys(Keys.ENTER)
        self.wait_for(lambda: "Remove kiran? They can no longer sign in." in self.main_text())
        self.enter_by_keyboard([Keys.ENTER])
        self.wait_for(lambda: "Removed kiran." in self.main_text())
        self.stop_desk()
        status, out = tool(self.books, "edit-log", "--csv")
        self.assertEqual(status, 0, out)
        self.assertEqual([(row["kind"], row["user"], row["voucher_id"])
                          for row in csv.DictReader(io.StringIO(out))],
                         [("altered", "sita", "INV-1")])
        status, out = tool(self.books, "users")
        self.assertEqual(out, "User              Role\nmeera             owner\n"
                              "ravi              counter\nsita              accountant\n")

    def test_a_customer_added_on_the_parties_page_is_the_party_the_tool_reads(self):
        """The parties page: customers and suppliers with their GSTINs and addresses, and its
        form, by keyboard, refusing what the books refuse with what was typed kept."""
        self.open_desk()
        self.browser.get(self.base + "/parties")
        self.assertEqual(self.table_rows(), [
            ["Name", "GSTIN", "State", "Address", "Town", "PIN", "Balance"],
            [MARKUP, "", "", "", "", "", "0.00 Dr"]])
        name = self.browser.find_element(By.NAME, "name")
        name.send_keys("Bharat Traders", Keys.TAB, "bharat", Keys.TAB, "27aabca1234f1z5", Keys.TAB,
                       "12 Laxmi Road", Keys.TAB, "Pune", Keys.TAB, "411030", Keys.ENTER)
        self.wait_for(lambda: self.browser.find_elements(By.CSS_SELECTOR, "p.refusal"))
        self.assertIn("check character", self.main_text())
        self.assertEqual([self.browser.find_element(By.NAME, field).get_attribute("value")
                          for field in ("name", "id", "address", "place", "pin")],
                         ["Bharat Traders", "bharat", "12 Laxmi Road", "Pune", "411030"])
        gstin = self.browser.find_element(By.NAME, "gstin")
        gstin.clear()
        gstin.send_keys("27aabca1234f1z9", Keys.ENTER)
        self.wait_for(lambda: "Added Bharat Traders." in self.main_text())
        self.assertIn(["Bharat Traders", "27AABCA1234F1Z9", "Maharashtra", "12 Laxmi Road", "Pune",
                       "411030", "0.00 Dr"], self.table_rows())
        # A supplier of the same account is refused: the account is there already.
        Select(self.browser.find_element(By.NAME, "group")).select_by_value("sundry_creditors")
        for field, value in (("name", "Bharat Traders"), ("id", "bharat")):
            self.browser.find_element(By.NAME, field).send_keys(value)
        self.browser.find_element(By.NAME, "id").send_keys(Keys.ENTER)
        self.wait_for(lambda: self.browser.find_elements(By.CSS_SELECTOR, "p.refusal"))
        self.assertEqual(Select(self.browser.find_element(By.NAME, "group")
                                ).first_selected_option.text, "Supplier (Sundry creditors)")
        self.screenshot("parties")
        self.stop_desk()
        status, out = tool(self.books, "parties", "--csv")
        self.assertEqual(status, 0, out)
        self.assertIn("bharat,Bharat Traders,sundry_debtors,Sundry debtors,27AABCA1234F1Z9,"
                      "12 Laxmi Road,Pune,411030\n", out)
        status, out = tool(self.books, "trial-balance", "--csv")
        self.assertNotIn("sundry_creditors", out)

    def test_markup_in_the_books_is_shown_as_text(self):
        self.open_desk()
        self.browser.get(self.base + "/accounts")
        self.assertIn(MARKUP, self.main_text())
        self.assertEqual(self.browser.find_elements(By.CSS_SELECTOR, "main script"), [])
        # The one script is the desk's own file.
        self.assertEqual(self.browser.execute_script(
            "return [...document.scripts].map(s => new URL(s.src).pathname)"), ["/desk.js"])
        # Text that reads as a character reference is shown as typed: its & escaped too.
        self.browser.get(self.base + "/vouchers/new")
        for name, value in (("date", "2026-12-15"), ("voucher_id", "J-1"),
                            ("narration", "&lt;b&gt; &amp; co"), ("account_1", "cash"),
                            ("debit_1", "5"), ("account_2", "sales"), ("credit_2", "5")):
            field = self.browser.find_element(By.NAME, name)
            field.clear()
            field.send_keys(value)
        self.browser.find_element(By.CSS_SELECTOR, "button[type=submit]").click()
        self.wait_for(lambda: "/day-book" in self.browser.current_url)
        self.assertIn("&lt;b&gt; &amp; co", self.main_text())

    def raw(self, text):
        """Sends `text` as it is and reads the answer until the desk closes the connection."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=10) as held:
            held.sendall(text.encode())
            answer = b""
            while True:
                try:
                    part = held.recv(65536)
                except OSError:
                    break
                if not part:
                    break
                answer += part
            return answer

    def request(self, path, data=None, host=None, cookie=None, origin=None):
        headers = {}
        if host:
            headers["Host"] = host
        if cookie:
            headers["Cookie"] = cookie
        if origin:
            headers["Origin"] = origin
        body = urllib.parse.urlencode(data).encode() if data is not None else None
        request = urllib.request.Request(self.base + path, data=body, headers=headers)
        try:
            with urllib.request.urlopen(request) as response:
                return response.status, dict(response.headers), response.read().decode()
        except urllib.error.HTTPError as error:
            return error.code, dict(error.headers), error.read().decode()

    def test_requests_without_the_session_a_form_token_or_the_desk_host_are_refused(self):
        token = self.address.split("token=")[1]
        # The token is exchanged for the session cookie, HttpOnly and SameSite=Strict.
        class Keep(urllib.request.HTTPRedirectHandler):
            def redirect_request(self, *args):
                return None
        with self.assertRaises(urllib.error.HTTPError) as opened:
            urllib.request.build_opener(Keep()).open(self.base + "/open?token=" + token)
        self.assertEqual(opened.exception.code, 303)
        cookie_header = opened.exception.headers["Set-Cookie"]
        self.assertIn("HttpOnly", cookie_header)
        self.assertIn("SameSite=Strict", cookie_header)
        cookie = cookie_header.split(";")[0]
        status, headers, page = self.request("/trial-balance", cookie=cookie)
        self.assertEqual(status, 200)
        self.assertEqual(headers["X-Frame-Options"], "DENY")
        self.assertIn("frame-ancestors 'none'", headers["Content-Security-Policy"])
        self.assertIn("script-src 'self';", headers["Content-Security-Policy"])
        self.assertIn("form-action 'self';", headers["Content-Security-Policy"])
        self.assertNotIn("unsafe", headers["Content-Security-Policy"])
        self.assertNotIn("Access-Control-Allow-Origin", headers)
        form = self.request("/vouchers/new", cookie=cookie)[2]
        csrf = form.split('name="csrf" value="')[1].split('"')[0]
        sale = {"type": "journal", "date": "2026-12-15", "voucher_id": "J-9", "account_1": "cash",
                "debit_1": "10", "account_2": "sales", "credit_2": "10"}
        secret = cookie.split("=", 1)[1]
        first_changed = ("1" if secret[0] != "1" else "2") + secret[1:]
        own = "127.0.0.1:%d" % self.port
        cases = [
            ("no session", "/trial-balance", None, None, None, "sign-in"),
            ("a wrong token", "/open?token=" + "0" * 64, None, None, None, 403),
            ("the printed link a second time", "/open?token=" + token, None, None, None, 403),
            ("a foreign Host", "/trial-balance", None, "shop.example:%d" % self.port, cookie, 403),
            ("a Host that only starts as the desk's", "/trial-balance", None,
             "localhost.shop.example:%d" % self.port, cookie, 403),
            ("the session cookie with a wrong value", "/trial-balance", None, None,
             "halvercott_desk=" + "0" * len(secret), "sign-in"),
            ("the session cookie but for its first character", "/trial-balance", None, None,
             "halvercott_desk=" + first_changed, "sign-in"),
            ("a change without a session", "/vouchers/new", sale, None, None, 403),
            ("a cancellation without the form token", "/vouchers/1/cancel",
             {"confirmed": "yes"}, None, cookie, 403),
            ("a POST without the form token", "/vouchers/new", sale, None, cookie, 403),
            ("a POST with another token", "/vouchers/new", dict(sale, csrf="0" * 32), None,
             cookie, 403),
            ("an unbalanced voucher", "/vouchers/new", dict(sale, csrf=csrf, credit_2="9"), None,
             cookie, 422),
            ("a voucher in a bad date", "/vouchers/new", dict(sale, csrf=csrf, date="32-12-2026"),
             None, cookie, 422),
        ]
        for what, path, data, host, with_cookie, expected in cases:
            with self.subTest(what):
                status, _, page = self.request(path, data, host, with_cookie)
                if expected == "sign-in":  # sent on to the sign-in page, nothing of the books
                    self.assertEqual(status, 200)
                    self.assertIn('action="/sign-in"', page)
                    self.assertNotIn("Total", page)
                else:
                    self.assertEqual(status, expected)
        with self.subTest("the form token from a foreign Origin"):
            self.assertEqual(self.request("/vouchers/new", dict(sale, csrf=csrf), None, cookie,
                                          "http://shop.example")[0], 403)
        with self.subTest("two Host headers, the desk's first"):
            answer = self.raw("GET /trial-balance HTTP/1.1\r\nHost: %s\r\nHost: shop.example\r\n"
                              "Cookie: %s\r\nConnection: close\r\n\r\n" % (own, cookie))
            self.assertTrue(answer.startswith(b"HTTP/1.1 403 "), answer[:80])
        self.assertEqual(self.request("/trial-balance.csv", cookie=cookie)[2],
                         "account,name,group,group_name,debit_paisa,credit_paisa\n"
                         "apex,\"%s\",sundry_debtors,Sundry debtors,0,0\n"
                         "cash,Cash,cash,Cash in hand,0,0\n"
                         "sales,Sales,sales,Sales,0,0\ntotal,,,,0,0\n" % MARKUP.replace('"', '""'))
        # With the form token, the same voucher is posted.
        self.assertEqual(self.request("/vouchers/new", dict(sale, csrf=csrf), None, cookie)[0], 200)
        self.assertIn("cash,Cash,cash,Cash in hand,1000,0",
                      self.request("/trial-balance.csv", cookie=cookie)[2])


    # Under load: many connections open that send nothing or send slowly, and a body past the
    # limit. A signed-in request is still answered at once, and the body is refused as it comes.

    def signed_in(self):
        """The session cookie, had with the printed address; and connections to let go."""
        token = self.address.split("token=")[1]
        answer = self.raw("GET /open?token=%s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n"
                          "Connection: close\r\n\r\n" % (token, self.port))
        self.cookie = None
        for line in answer.decode().split("\r\n"):
            if line.lower().startswith("set-cookie:"):
                self.cookie = line.split(":", 1)[1].strip().split(";")[0]
        self.assertIsNotNone(self.cookie, answer)
        self.held = []
        self.addCleanup(lambda: [held.close() for held in self.held])

    def connect(self):
        held = socket.create_connection(("127.0.0.1", self.port), timeout=5)
        self.held.append(held)
        return held

    def timed_trial_balance(self):
        began = time.monotonic()
        status, _, text = self.request("/trial-balance.csv", cookie=self.cookie)
        return status, text, time.monotonic() - began

    def memory_kb(self):
        with open("/proc/%d/status" % self.server.pid) as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def test_idle_and_slow_connections_keep_no_one_else_waiting(self):
        self.signed_in()
        for _ in range(200):  # open and silent, as a page elsewhere or a browser's spares leave them
            self.connect()
        slow = [self.connect() for _ in range(20)]
        stop = threading.Event()

        def trickle():  # a byte every half second from each
            request = b"GET /trial-balance HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            for at in range(len(request)):
                if stop.wait(0.5):
                    return
                for held in slow:
                    try:
                        held.send(request[at:at + 1])
                    except OSError:
                        pass
        sender = threading.Thread(target=trickle)
        sender.start()
        self.addCleanup(sender.join)
        self.addCleanup(stop.set)
        time.sleep(1.5)
        for _ in range(5):
            status, text, took = self.timed_trial_balance()
            self.assertEqual(status, 200)
            self.assertTrue(text.startswith("account,name,group"), text)
            self.assertLess(took, 1.0)
        # Still answered once the silent connections have been cut off by the desk.
        stop.set()
        self.assertEqual(self.timed_trial_balance()[0], 200)

    def test_a_body_past_the_limit_is_refused_as_it_streams_chunked_or_not(self):
        self.signed_in()
        before = self.memory_kb()
        for chunked in (True, False):
            with self.subTest(chunked=chunked):
                held = self.connect()
                head = ("POST /vouchers/new HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nCookie: %s\r\n"
                        "Content-Type: application/x-www-form-urlencoded\r\n" % (
                            self.port, self.cookie))
                head += ("Transfer-Encoding: chunked\r\n\r\n" if chunked else
                         "Content-Length: %d\r\n\r\n" % (300 << 20))
                held.sendall(head.encode())
                block = b"a" * (64 << 10)
                chunk = (b"%x\r\n" % len(block)) + block + b"\r\n" if chunked else block
                sent = 0
                try:
                    while sent < (300 << 20):
                        held.sendall(chunk)
                        sent += len(block)
                except OSError:
                    pass
                # Refused long before its 300 MB, with an answer or the connection closed.
                self.assertLess(sent, 64 << 20)
                held.close()
        grown = self.memory_kb() - before
        self.assertLess(grown, 32 << 10, "the desk grew by %d kB" % grown)
        self.assertEqual(self.timed_trial_balance()[0], 200)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)  # then unittest's own options
