// The desk's one script, served as /desk.js: the only one the pages' policy allows (no inline
// script anywhere). The checks made as the forms are typed; saving still goes through the
// library, which decides.
"use strict";
(function () {
  // Rupees as typed ("1180", "1180.5", or grouped as the books print them, "1,180.50",
  // "5,00,000") in paisa, or null when it is not rupees: the server's rule, so that the totals
  // shown are those it will take.
  function paisa(text) {
    const typed = text;
    if (!/^(\d+|\d{1,2}(,\d{2})*,\d{3})(\.\d{1,2})?$/.test(typed)) return null;
    const plain = typed.replace(/,/g, "");
    const [whole, part = ""] = plain.split(".");
    return BigInt(whole) * 100n + BigInt((part + "00").slice(0, 2));
  }
  function rupees(p) {
    const negative = p < 0n;
    const m = negative ? -p : p;
    const whole = (m / 100n).toString();
    const last = whole.slice(-3);
    let head = whole.slice(0, -3);
    const groups = [];
    while (head.length > 2) { groups.unshift(head.slice(-2)); head = head.slice(0, -2); }
    if (head) groups.unshift(head);
    groups.push(last);
    return (negative ? "-" : "") + groups.join(",") + "." + (m % 100n).toString().padStart(2, "0");
  }

  const voucher = document.querySelector("form[data-voucher]");
  if (voucher) {
    const totals = document.getElementById("totals");
    const known = new Set([...document.querySelectorAll("#accounts option")].map(o => o.value));
    const check = () => {
      let debits = 0n, credits = 0n, bad = [];
      for (const row of voucher.querySelectorAll("tr[data-line]")) {
        const [account, debit, credit] = row.querySelectorAll("input");
        account.classList.toggle("unknown", account.value !== "" && !known.has(account.value));
        if (account.value !== "" && !known.has(account.value)) bad.push(account.value);
        for (const [field, side] of [[debit, "d"], [credit, "c"]]) {
          if (field.value === "") { field.classList.remove("unknown"); continue; }
          const p = paisa(field.value);
          field.classList.toggle("unknown", p === null);
          if (p !== null) { if (side === "d") debits += p; else credits += p; }
        }
      }
      let text = "Debits " + rupees(debits) + ", credits " + rupees(credits);
      if (debits !== credits) {
        text += ": " + rupees(debits > credits ? debits - credits : credits - debits) +
                (debits > credits ? " more debited" : " more credited");
      } else if (debits !== 0n) {
        text += ": balanced";
      }
      if (bad.length) text += "; no account " + bad.join(", ");
      totals.textContent = text;
    };
    voucher.addEventListener("input", check);
    check();
  }

  // A date on or before the day the books are closed through is refused on saving: said as it
  // is typed, in the library's words.
  for (const form of document.querySelectorAll("form[data-closed-through]")) {
    const through = form.dataset.closedThrough;
    const date = form.querySelector("input[name=date]");
    const said = form.querySelector(".date-check");
    const id = form.querySelector("input[name=voucher_id], input[name=number]");
    // The day typed, DD-MM-YYYY or YYYY-MM-DD, as YYYY-MM-DD; "" when it is neither.
    const iso = text => /^\d{4}-\d{2}-\d{2}$/.test(text) ? text
        : /^\d{2}-\d{2}-\d{4}$/.test(text) ? text.slice(6) + "-" + text.slice(3, 5) + "-" +
                                             text.slice(0, 2)
        : "";
    const check = () => {
      const day = iso(date.value);
      const closed = day !== "" && day <= through;
      date.classList.toggle("unknown", closed);
      said.hidden = !closed;
      said.textContent = closed ? "the books are closed through " + through + ": voucher " +
                                  id.value + " is dated " + day : "";
    };
    form.addEventListener("input", check);
    check();
  }

  for (const button of document.querySelectorAll("button[data-print]")) {
    button.addEventListener("click", () => window.print());
  }

  // On a small screen the menu starts folded, a tap away.
  const menu = document.querySelector("nav details.menu");
  if (menu && window.matchMedia("(max-width: 40em)").matches) menu.open = false;

  // A key for each voucher type from any page, as desktop accounting has them.
  const keys = {
    F4: "/vouchers/new?type=contra", F5: "/vouchers/new?type=payment",
    F6: "/vouchers/new?type=receipt", F7: "/vouchers/new?type=journal",
    F8: "/invoices/new?document=sale", F9: "/invoices/new?document=purchase",
    "Ctrl+F8": "/invoices/new?document=credit_note", "Ctrl+F9": "/invoices/new?document=debit_note",
  };
  if (document.querySelector("nav p.keys")) {
    document.addEventListener("keydown", event => {
      if (event.altKey || event.metaKey || event.shiftKey) return;
      const to = keys[(event.ctrlKey ? "Ctrl+" : "") + event.key];
      if (!to) return;
      event.preventDefault();
      window.location.assign(to);
    });
  }

  const gst = document.querySelector("form[data-gst]");
  if (gst) {
    // Another item line, its first field focused: the rows are numbered for the server.
    const add = gst.querySelector("button[data-add-item]");
    add.addEventListener("click", () => {
      const rows = gst.querySelectorAll("tr[data-item]");
      const last = rows[rows.length - 1];
      const row = last.cloneNode(true);
      const n = rows.length + 1;
      for (const input of row.querySelectorAll("input")) {
        input.name = input.name.replace(/_\d+$/, "_" + n);
        input.value = "";
      }
      last.after(row);
      row.querySelector("input").focus();
    });
    const figures = document.getElementById("figures");
    let timer = null;
    const ask = async () => {
      const body = new URLSearchParams(new FormData(gst)).toString();
      const answer = await fetch("/invoices/preview", {
        method: "POST", body,
        headers: { "Content-Type": "application/x-www-form-urlencoded" },
      });
      figures.textContent = await answer.text();
      figures.classList.toggle("refusal", !answer.ok);
    };
    gst.addEventListener("input", () => { clearTimeout(timer); timer = setTimeout(ask, 250); });
  }

  // A file chosen is read into the field the form sends (the GSTR-2B's JSON).
  for (const picker of document.querySelectorAll("input[type=file][data-into]")) {
    picker.addEventListener("change", async () => {
      const into = document.getElementsByName(picker.dataset.into)[0];
      if (picker.files.length) into.value = await picker.files[0].text();
    });
  }
})();
