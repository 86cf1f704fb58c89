#!/usr/bin/env python3
"""Writes signed update manifests for the manifest reader's tests, one file per case.

Signed with the Ed25519 key of RFC 8032 section 7.1, TEST 1 (its secret is published there), by
Python's `cryptography`, so the reader is checked against an independent signer.

    manifest_cases.py OUTPUT_FOLDER
    manifest_cases.py --fuzz-seeds FOLDER   (the committed seeds of tests/fuzz/seeds/manifest)
"""
import base64
import json
import pathlib
import sys

from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey

TEST1_SECRET = bytes.fromhex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60")
TEST1_PUBLIC = bytes.fromhex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a")
FORMAT = b"tallow-update-manifest/1"

KEY = Ed25519PrivateKey.from_private_bytes(TEST1_SECRET)

SHA = "ab" * 32


def b64(data):
    return base64.b64encode(data).decode("ascii")


def sign(message):
    return KEY.sign(message)


def envelope(payload_bytes, signature, **extra):
    doc = {"format": FORMAT.decode(), "payload": b64(payload_bytes), "signature": b64(signature)}
    doc.update(extra)
    return json.dumps(doc).encode()


def signed(payload_bytes):
    """A well-formed manifest over payload_bytes."""
    return envelope(payload_bytes, sign(FORMAT + b"\n" + payload_bytes))


def payload(**changes):
    """A valid payload (Kestrine 1.0.2 for both platforms), with top-level changes."""
    doc = {
        "schema": 1,
        "issued": "2026-12-01T10:00:00Z",
        "allowed_hosts": ["updates.example.com", "Skipped.example.com", "", 7],
        "products": {
            "Kestrine": {
                "name": "TF-RK Bus Comp",
                "notes": "Faster meters.",
                "page": "https://www.example.com/kestrine",
                "version": "1.0.2",
                "platforms": {
                    "win-x64": {"url": "https://updates.example.com/k/Kestrine-1.0.2-Setup.exe",
                                "sha256": SHA, "size": 4294967296, "min_os": "10"},
                    "mac-universal": {"url": "https://updates.example.com/k/Kestrine-1.0.2.pkg",
                                      "sha256": SHA, "size": 5},
                },
            }
        },
    }
    doc.update(changes)
    return doc


def with_product(**fields):
    doc = payload()
    doc["products"]["Kestrine"].update(fields)
    return doc


def with_installer(**fields):
    doc = payload()
    doc["products"]["Kestrine"]["platforms"]["win-x64"].update(fields)
    return doc


def dump(doc):
    return json.dumps(doc).encode()


def cases():
    good = dump(payload())
    tagged = FORMAT + b"\n" + good
    changed = bytearray(good)
    changed[good.index(b"1.0.2")] = ord("7")
    sig = sign(tagged)
    wrapped = base64.encodebytes(sig).decode()  # a line feed after 76 characters

    yield "accepted", signed(good)
    yield "accepted_extra_members", signed(good)[:-1] + b', "comment": "ignored", "n": [1, 2, 3]}'
    yield "accepted_empty_products", signed(dump(payload(products={})))
    yield "accepted_no_platforms", signed(dump(with_product(platforms={})))
    # Python writes characters beyond U+FFFF as escaped surrogate pairs.
    yield "accepted_escaped_notes", signed(dump(with_product(notes="Faster meters \u2014 \U0001F39A.")))

    yield "not_json", b"hello"
    yield "wrong_format", json.dumps({"format": "tallow-update-manifest/2", "payload": b64(good),
                                      "signature": b64(sig)}).encode()
    # A well-signed manifest whose envelope carries what the parser would take but the guard
    # must not: an overlong digit, a surrogate half, and members by the tens of thousands.
    yield "envelope_overlong", signed(good)[:-1] + b', "x": "\xc0\xb1"}'
    yield "envelope_surrogate", signed(good)[:-1] + b', "x": "\xed\xa0\x80"}'
    yield "envelope_many_members", signed(good)[:-1] + b"".join(b', "k%d": 0' % i for i in range(96000)) + b"}"
    # After "-" the parser reads the quote as a digit, so the brackets after it nest for it.
    yield "envelope_minus_quote", signed(good)[:-1] + b', "x": [-", ' + b"[" * 200000 + b"]"
    yield "payload_not_string", json.dumps({"format": FORMAT.decode(), "payload": 5,
                                            "signature": b64(sig)}).encode()
    yield "no_signature", json.dumps({"format": FORMAT.decode(), "payload": b64(good)}).encode()
    yield "empty_signature", envelope(good, b"")
    yield "empty_payload", json.dumps({"format": FORMAT.decode(), "payload": "", "signature": b64(sig)}).encode()
    yield "payload_not_base64", json.dumps({"format": FORMAT.decode(), "payload": "a=b=",
                                            "signature": b64(sig)}).encode()
    yield "signature_63", envelope(good, sig[:63])
    yield "signature_65", envelope(good, sig + b"\0")
    yield "signature_wrapped", json.dumps({"format": FORMAT.decode(), "payload": b64(good),
                                           "signature": wrapped}).encode()
    yield "signed_payload_alone", envelope(good, sign(good))
    yield "signed_with_crlf", envelope(good, sign(FORMAT + b"\r\n" + good))
    yield "payload_changed", envelope(bytes(changed), sig)
    yield "schema_2", signed(dump(payload(schema=2)))
    yield "payload_not_json", signed(b"{not json")
    yield "payload_too_deep", signed(b"[" * 33 + b"]" * 33)
    yield "payload_mb_of_brackets", signed(b"[" * (1 << 20))
    yield "payload_minus_quote", signed(b'[-",' + b"[" * (1 << 20))
    yield "payload_ends_mid_character", signed(good + b"\xe2")
    yield "host_upper_case", signed(dump(payload(allowed_hosts=["Updates.example.com"])))
    yield "products_array", signed(dump(payload(products=[])))
    yield "no_version", signed(dump(with_product(version="1.0.2a")))
    yield "no_name", signed(dump(with_product(name="")))
    yield "page_http", signed(dump(with_product(page="http://www.example.com/kestrine")))
    yield "no_platforms", signed(dump(with_product(platforms=None)))
    yield "installer_other_host", signed(dump(with_installer(url="https://evil.example.com/k.exe")))
    for name, size in [("0", 0), ("minus1", -1), ("4294967297", 4294967297),
                       ("18446744073709551617", 18446744073709551617), ("1_5", 1.5), ("text", "5")]:
        yield "size_" + name, signed(dump(with_installer(size=size)))
    yield "sha256_upper", signed(dump(with_installer(sha256=SHA.upper())))
    yield "min_os_bad", signed(dump(with_installer(min_os="ten")))


def fuzz_seeds():
    """Signed manifests that pass the signature, so mutations start from the payload step, and
    bare payloads, which the fuzz target also signs itself."""
    yield "manifest.json", signed(dump(payload()))
    yield "manifest-size.json", signed(dump(with_installer(size=18446744073709551617)))
    yield "payload.json", dump(payload())
    yield "payload-no-platforms.json", dump(with_product(platforms={}))


def main():
    seeds = sys.argv[1] == "--fuzz-seeds"
    out = pathlib.Path(sys.argv[2] if seeds else sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for name, data in (fuzz_seeds() if seeds else ((n + ".json", d) for n, d in cases())):
        (out / name).write_bytes(data)


if __name__ == "__main__":
    main()
