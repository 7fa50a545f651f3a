"""The resources of the program (icon, version texts, manifest) and the DLLs it imports."""

from .common import *  # noqa: F401,F403

class PE:
    """Just enough of the PE format to reach the resource tree."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        d = self.data
        check(d[:2] == b"MZ", "not an MZ executable")
        pe = struct.unpack_from("<I", d, 0x3C)[0]
        check(d[pe:pe + 4] == b"PE\0\0", "no PE signature")
        self.machine, nsec = struct.unpack_from("<HH", d, pe + 4)
        opt_size = struct.unpack_from("<H", d, pe + 20)[0]
        opt = pe + 24
        self.magic = struct.unpack_from("<H", d, opt)[0]
        self.subsystem = struct.unpack_from("<H", d, opt + 68)[0]
        dirs = opt + (112 if self.magic == 0x20B else 96)
        self.rsrc_rva, _ = struct.unpack_from("<II", d, dirs + 2 * 8)
        self.sections = []
        for i in range(nsec):
            s = opt + opt_size + 40 * i
            vsize, va, rawsize, rawptr = struct.unpack_from("<IIII", d, s + 8)
            self.sections.append((va, max(vsize, rawsize), rawptr))

    def at(self, rva):
        for va, size, raw in self.sections:
            if va <= rva < va + size:
                return raw + rva - va
        raise Failure(f"RVA {rva:#x} is in no section")

    def resources(self):
        """{(type, name, language): bytes}; names are ids or strings."""
        base = self.at(self.rsrc_rva)
        d = self.data
        out = {}

        def name_of(entry_name):
            if entry_name & 0x80000000:
                off = base + (entry_name & 0x7FFFFFFF)
                n = struct.unpack_from("<H", d, off)[0]
                return d[off + 2:off + 2 + 2 * n].decode("utf-16-le")
            return entry_name

        def walk(off, path):
            _, _, _, _, named, ids = struct.unpack_from("<IIHHHH", d, base + off)
            for i in range(named + ids):
                name, target = struct.unpack_from("<II", d, base + off + 16 + 8 * i)
                key = path + (name_of(name),)
                if target & 0x80000000:
                    walk(target & 0x7FFFFFFF, key)
                else:
                    rva, size = struct.unpack_from("<II", d, base + target)
                    out[key] = d[self.at(rva):self.at(rva) + size]

        walk(0, ())
        return out


RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


def version_info(blob):
    """(fixed file info fields, {block: {name: text}}, translations) of VS_VERSIONINFO."""
    def node(off):
        length, vlen, vtype = struct.unpack_from("<HHH", blob, off)
        end_key = blob.index(b"\0\0", off + 6)
        while (end_key - off - 6) % 2:
            end_key = blob.index(b"\0\0", end_key + 1)
        key = blob[off + 6:end_key].decode("utf-16-le")
        value_off = (end_key + 2 + 3) & ~3
        return length, vlen, vtype, key, value_off

    def children(off, end):
        while off < end:
            length = struct.unpack_from("<H", blob, off)[0]
            if length == 0:
                break
            yield off
            off = (off + length + 3) & ~3

    length, vlen, _, key, voff = node(0)
    check(key == "VS_VERSION_INFO", f"version resource key {key!r}")
    fixed = struct.unpack_from("<13I", blob, voff)
    check(fixed[0] == 0xFEEF04BD, "no VS_FIXEDFILEINFO signature")
    strings, translations = {}, []
    for c in children((voff + vlen + 3) & ~3, length):
        clen, _, _, ckey, coff = node(c)
        if ckey == "StringFileInfo":
            for t in children(coff, c + clen):
                tlen, _, _, tkey, toff = node(t)
                table = strings.setdefault(tkey, {})
                for s in children(toff, t + tlen):
                    slen, svlen, _, skey, soff = node(s)
                    table[skey] = blob[soff:soff + 2 * svlen].decode("utf-16-le").rstrip("\0")
        elif ckey == "VarFileInfo":
            for v in children(coff, c + clen):
                _, vvlen, _, vkey, vvoff = node(v)
                if vkey == "Translation":
                    translations += [struct.unpack_from("<HH", blob, vvoff + 4 * i) for i in range(vvlen // 4)]
    return fixed, strings, translations


def check_icon(res, group_id):
    """The one icon group, `group_id`: six 32-bit square images, the
    committed PNGs of src/shell/resources byte for byte."""
    groups = {k: v for k, v in res.items() if k[0] == RT_GROUP_ICON}
    check([k[1] for k in groups] == [group_id], f"icon groups {[k[1] for k in groups]}, want [{group_id}]")
    group = next(iter(groups.values()))
    _, kind, count = struct.unpack_from("<HHH", group, 0)
    check(kind == 1 and count == 6, f"icon group of kind {kind} with {count} images")
    icons = {k[1]: v for k, v in res.items() if k[0] == RT_ICON}
    sizes = []
    for i in range(count):
        w, h, _, _, planes, bits, size, ident = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        w, h = w or 256, h or 256
        check(w == h and bits == 32, f"icon {i}: {w}x{h}, {bits} bits")
        image = icons.get(ident)
        check(image is not None and len(image) == size, f"icon {i}: image {ident} missing or of another size")
        pw, ph = struct.unpack_from(">II", image, 16)
        check(image[:8] == b"\x89PNG\r\n\x1a\n" and (pw, ph) == (w, h), f"icon {i}: not a {w} px PNG")
        with open(os.path.join(ROOT, "src", "shell", "resources", f"norvane-{w}.png"), "rb") as f:
            check(f.read() == image, f"icon {w} px differs from src/shell/resources/norvane-{w}.png")
        sizes.append(w)
    check(sorted(sizes, reverse=True) == [256, 128, 64, 48, 32, 16], f"icon sizes {sizes}")


def test_resources(wine):
    pe = PE(wine.exe)
    check(pe.machine == 0x8664 and pe.magic == 0x20B, "not an x86-64 PE32+ executable")
    check(pe.subsystem == 2, f"subsystem {pe.subsystem}, want 2 (Windows GUI)")
    res = pe.resources()
    check_icon(res, 1)

    # Version information.
    versions = [v for k, v in res.items() if k[0] == RT_VERSION]
    check(len(versions) == 1, f"{len(versions)} version resources")
    fixed, strings, translations = version_info(versions[0])
    check(fixed[2:6] == (0x00010000, 0, 0x00010000, 0), f"fixed versions {[hex(x) for x in fixed[2:6]]}")
    want = {
        "CompanyName": "Norvane Software", "FileDescription": "Norvane Software", "FileVersion": "1.0.0.0",
        "InternalName": "NorvaneSoftware", "LegalCopyright": "Norvane Software",
        "OriginalFilename": "Norvane Software.exe", "ProductName": "Norvane Software", "ProductVersion": "1.0.0",
    }
    check(list(strings) == ["040C04B0"], f"string tables {list(strings)}, want 040C04B0")
    check(strings["040C04B0"] == want, f"version texts {strings['040C04B0']}")
    check(translations == [(0x040C, 0x04B0)], f"translations {translations}")

    # The manifest.
    manifests = {k[1:]: v for k, v in res.items() if k[0] == RT_MANIFEST}
    check([k[0] for k in manifests] == [1], f"manifests {list(manifests)}")
    root = ET.fromstring(next(iter(manifests.values())))
    ns = {"v1": "urn:schemas-microsoft-com:asm.v1", "v3": "urn:schemas-microsoft-com:asm.v3",
          "c": "urn:schemas-microsoft-com:compatibility.v1",
          "ws05": "http://schemas.microsoft.com/SMI/2005/WindowsSettings",
          "ws16": "http://schemas.microsoft.com/SMI/2016/WindowsSettings",
          "ws19": "http://schemas.microsoft.com/SMI/2019/WindowsSettings"}
    ident = root.find("v1:assemblyIdentity", ns)
    check(ident is not None and ident.get("type") == "win32" and ident.get("version") == "1.0.0.0"
          and ident.get("processorArchitecture") == "amd64" and ident.get("name"), "assembly identity")
    level = root.find(".//v3:requestedExecutionLevel", ns)
    check(level is not None and level.get("level") == "asInvoker" and level.get("uiAccess") == "false",
          "requested execution level")
    oses = {e.get("Id") for e in root.findall(".//c:supportedOS", ns)}
    check(oses == {"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}"},
          f"supported systems {oses}")
    settings = {"dpiAware": (root.find(".//ws05:dpiAware", ns), "true/pm"),
                "dpiAwareness": (root.find(".//ws16:dpiAwareness", ns), "PerMonitorV2"),
                "activeCodePage": (root.find(".//ws19:activeCodePage", ns), "UTF-8")}
    for name, (element, value) in settings.items():
        check(element is not None and element.text == value, f"{name} is not {value}")
    dep = root.find("v1:dependency/v1:dependentAssembly/v1:assemblyIdentity", ns)
    check(dep is not None and dep.get("name") == "Microsoft.Windows.Common-Controls"
          and dep.get("version") == "6.0.0.0" and dep.get("publicKeyToken") == "6595b64144ccf1df"
          and dep.get("processorArchitecture") in ("amd64", "*") and dep.get("language") == "*",
          "Common Controls 6.0.0.0 dependency")
    return "icon group 1 (256/128/64/48/32/16), version 1.0.0.0 in 040C04B0, manifest"


# Windows 10's KnownDLLs, which the system always takes from its own folder,
# plus ntdll and kernelbase (always loaded); API sets are allowed apart. Any
# other DLL imported would be looked for beside the executable first.
SYSTEM_DLLS = {f"{name}.dll" for name in (
    "advapi32", "clbcatq", "combase", "comdlg32", "coml2", "difxapi", "gdi32", "gdiplus", "imagehlp", "imm32",
    "kernel32", "msctf", "msvcrt", "normaliz", "nsi", "ole32", "oleaut32", "psapi", "rpcrt4", "sechost",
    "setupapi", "shcore", "shell32", "shlwapi", "user32", "wldap32", "ws2_32", "ntdll", "kernelbase")}


def test_imports(wine):
    details = []
    for exe in (wine.exe, os.path.join(wine.build, "norvane-dbtool.exe")):
        out = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", exe], capture_output=True, text=True, check=True)
        dlls = re.findall(r"^\s*DLL Name: (\S+)", out.stdout, re.M)
        check(dlls, f"no imports found in {os.path.basename(exe)}")
        foreign = [d for d in dlls if d.lower() not in SYSTEM_DLLS and not d.lower().startswith("api-ms-win-")]
        check(not foreign, f"{os.path.basename(exe)} imports DLLs that are not KnownDLLs: {foreign}")
        details.append(f"{os.path.basename(exe)}: {', '.join(dlls)}")
    return "; ".join(details)
