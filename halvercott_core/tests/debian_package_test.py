#!/usr/bin/python3
"""The Debian package as a shop installs it: made by CPack from the build tree, unpacked into a
throwaway root of the test's own, its tools run from there, and its desktop entry's command run
as a desktop would run it, opening the desk's first page.

Usage: debian_package_test.py CPACK CPACK_CONFIG
"""

import http.cookiejar
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

CPACK = sys.argv[1] if len(sys.argv) > 1 else "cpack"
CONFIG = sys.argv[2] if len(sys.argv) > 2 else "CPackConfig.cmake"


def desktop_command(exec_value):
    """The argument vector of a desktop entry's Exec value, as a desktop reads it: the string
    escapes first (\\\\ a backslash), then the arguments, split at spaces outside double
    quotes, where a backslash makes the next ", `, $ or \\ plain."""
    unescaped = exec_value.replace("\\\\", "\\")
    args, arg, quoted, at = [], None, False, 0
    while at < len(unescaped):
        c = unescaped[at]
        if quoted and c == "\\" and unescaped[at + 1] in '"`$\\':
            arg, at = (arg or "") + unescaped[at + 1], at + 2
            continue
        if c == '"':
            quoted, arg = not quoted, arg or ""
        elif c == " " and not quoted:
            if arg is not None:
                args.append(arg)
            arg = None
        else:
            arg = (arg or "") + c
        at += 1
    assert not quoted, exec_value
    return args + ([arg] if arg is not None else [])


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="halvercott_deb_")
        made = subprocess.run([CPACK, "-G", "DEB", "--config", CONFIG, "-B", cls.dir],
                              capture_output=True, text=True, check=False)
        assert made.returncode == 0, made.stdout + made.stderr
        debs = [name for name in os.listdir(cls.dir) if name.endswith(".deb")]
        assert len(debs) == 1, os.listdir(cls.dir)
        cls.deb = os.path.join(cls.dir, debs[0])
        cls.root = os.path.join(cls.dir, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)
        cls.bin = os.path.join(cls.root, "usr", "bin")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, True)

    def run_tool(self, *args, stdin=None):
        done = subprocess.run([os.path.join(self.bin, args[0]), *args[1:]], input=stdin,
                              capture_output=True, text=True, check=False)
        return done.returncode, done.stdout + done.stderr

    def test_the_package_names_itself_and_the_libraries_it_needs(self):
        fields = subprocess.run(["dpkg-deb", "-f", self.deb, "Package", "Architecture", "Depends"],
                                capture_output=True, text=True, check=True).stdout
        self.assertIn("Package: halvercott\n", fields)
        self.assertIn("Architecture: amd64\n", fields)
        for library in ("libsqlite3-0", "libssl3", "libstdc++6"):
            self.assertIn(library, fields)
        for path in ("usr/bin/halvercott-books", "usr/bin/halvercott-verify",
                     "usr/share/doc/halvercott/README.md", "usr/share/doc/halvercott/gst.md",
                     "usr/share/applications/halvercott-desk.desktop"):
            self.assertTrue(os.path.isfile(os.path.join(self.root, path)), path)
        # The shop's programs only: no headers or libraries for builders.
        self.assertFalse(os.path.exists(os.path.join(self.root, "usr", "include")))

    def test_the_unpacked_tools_keep_a_shops_books_and_verify_them(self):
        books = os.path.join(self.dir, "shop.books")
        status, out = self.run_tool("halvercott-books", "--version")
        self.assertEqual((status, out), (0, "halvercott-books 0.1.0\n"))
        status, out = self.run_tool(
            "halvercott-books", books, "create", "--shop", "--gstin", "27AAPFU0939F1ZV", "--name",
            "Pune Pumps Private Limited", "--address", "Plot 4, MIDC Bhosari", "--place", "Pune",
            "--pin", "411026")
        self.assertEqual(status, 0, out)
        status, out = self.run_tool(
            "halvercott-books", books, "invoice",
            stdin='{"number":"INV-1","document":"sale","date":"2026-12-10","party":"cash",'
                  '"place_of_supply":"27","items":[{"description":"Valve","hsn":"8481","quantity":"2","unit":"NOS",'
                  '"price":"389.90","rate":"18"}]}\n')
        self.assertEqual(status, 0, out)
        status, out = self.run_tool("halvercott-books", books, "trial-balance", "--csv")
        self.assertIn("cash,Cash,cash,Cash in hand,92000,0\n", out)
        export = os.path.join(self.dir, "shop.export")
        with open(export, "w") as written:
            subprocess.run([os.path.join(self.bin, "halvercott-books"), books, "export"],
                           stdout=written, check=True)
        status, out = self.run_tool("halvercott-verify", export)
        self.assertEqual(status, 0, out)
        self.assertTrue(out.startswith("verified "), out)

    def test_the_desktop_entry_opens_the_desk_on_new_books_in_the_home_folder(self):
        with open(os.path.join(self.root, "usr/share/applications/halvercott-desk.desktop")) as f:
            entry = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        self.assertEqual((entry["Type"], entry["Name"], entry["Terminal"]),
                         ("Application", "Halvercott desk", "true"))
        home = os.path.join(self.dir, "home")
        fake_bin = os.path.join(self.dir, "fake-bin")
        os.makedirs(home)
        os.makedirs(fake_bin)
        opened = os.path.join(self.dir, "opened")
        with open(os.path.join(fake_bin, "xdg-open"), "w") as script:
            script.write('#!/bin/sh\nprintf "%%s\\n" "$1" > %s\n' % opened)
        os.chmod(os.path.join(fake_bin, "xdg-open"), 0o755)
        environment = dict(os.environ, HOME=home,
                           PATH=os.pathsep.join((self.bin, fake_bin, os.environ["PATH"])))
        desk = subprocess.Popen(desktop_command(entry["Exec"]), env=environment,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            for _ in range(200):
                if os.path.exists(opened) and os.path.getsize(opened) > 0:
                    break
                time.sleep(0.05)
            with open(opened) as noted:
                link = noted.read().strip()
            self.assertRegex(link, r"^http://127\.0\.0\.1:\d+/open\?token=[0-9a-f]+$")
            browser = urllib.request.build_opener(
                urllib.request.HTTPCookieProcessor(http.cookiejar.CookieJar()))
            with browser.open(link, timeout=10) as page:
                self.assertIn("<title>A new shop&apos;s books - Halvercott desk</title>",
                              page.read().decode())
        finally:
            desk.send_signal(signal.SIGTERM)
            out, err = desk.communicate(timeout=30)
        self.assertEqual((desk.returncode, err), (0, ""))
        self.assertTrue(os.path.isfile(os.path.join(home, "Halvercott", "shop.books")), out)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
