#!/usr/bin/env python3
"""The modules stand in floors: each may use only the modules listed before it in the
top-level CMakeLists.txt ("Modules in dependency order"). Checks every quoted include of the
modules' sources and every library a module's CMakeLists.txt links against that order, and
prints the order with what each module uses. Inside the launcher its folders stand in floors
too (LAUNCHER_FLOORS): the model's own files (with its online and mods folders), then the
binding stores, the window, the pages. No launcher unit (a header and its source) may stand in
a circle of includes (LAUNCHER_KNOWN_CIRCLES would list any allowed to stand; none is).

    tools/check_layers.py [SOURCE_ROOT]     exit 0 when every include and link goes down
"""
import pathlib
import re
import sys

SOURCE_SUFFIXES = {".h", ".hpp", ".c", ".cc", ".cpp"}


def module_order(root):
    text = (root / "CMakeLists.txt").read_text()
    match = re.search(r"# Modules in dependency order.*?\nforeach\(dir ([^)]*)\)", text, re.S)
    if not match:
        sys.exit("check_layers: no module list in CMakeLists.txt")
    return match.group(1).split()


def module_name(folder):
    # "src/gba" is included as "gba/...", "launcher" as "launcher/...".
    return folder.split("/")[-1]


def libraries_of(root, folders):
    """Library target -> module, from the add_library and velmora_module calls."""
    owner = {}
    for folder in folders:
        cmake = root / folder / "CMakeLists.txt"
        if not cmake.exists():
            continue
        for name in re.findall(r"(?:velmora_module|add_library)\(\s*(\w+)", cmake.read_text()):
            owner[name] = module_name(folder)
    return owner


# The launcher's floors, lowest first, each one or more folders: a file may include from its own
# floor and those before it. Online play and mods are folders of the model's floor.
LAUNCHER_FLOORS = [("launcher", "launcher/online", "launcher/mods"), ("launcher/bindings",),
                   ("launcher/window",), ("launcher/pages",)]


def launcher_folders():
    return [folder for floor in LAUNCHER_FLOORS for folder in floor]


def launcher_floor_faults(root):
    faults = []
    floor = {folder: i for i, folders in enumerate(LAUNCHER_FLOORS) for folder in folders}
    for folder in launcher_folders():
        base = root / folder
        if not base.is_dir():
            continue
        for path in sorted(base.iterdir()):
            if path.suffix not in SOURCE_SUFFIXES:
                continue
            for line_no, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                match = re.match(r'\s*#\s*include\s+"(launcher(?:/\w+)?)/[^/"]+"', line)
                if match and match.group(1) in floor and floor[match.group(1)] > floor[folder]:
                    faults.append(f"{path.relative_to(root)}:{line_no}: {folder} includes {match.group(1)}, a floor above it")
    return faults


def unit_of(root, path):
    """A header and its source are one unit: the path without its suffix."""
    return path.relative_to(root).with_suffix("").as_posix()


def include_graph(root, folders):
    """Unit -> the units its files include, for every source under the folders."""
    graph = {}
    for folder in folders:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES:
                continue
            unit = unit_of(root, path)
            graph.setdefault(unit, set())
            for line in path.read_text(errors="replace").splitlines():
                match = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
                if not match:
                    continue
                for base in (root / "src", root, path.parent):
                    target = (base / match.group(1)).resolve()
                    if target.is_file() and target.is_relative_to(root.resolve()):
                        used = unit_of(root.resolve(), target)
                        if used != unit:
                            graph[unit].add(used)
                        break
    return graph


def unit_circles(graph):
    """The strongly connected groups of more than one unit (Tarjan's algorithm, iterative)."""
    index, low, on_stack, stack, circles = {}, {}, set(), [], []
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = len(index)
        stack.append(start)
        on_stack.add(start)
        while work:
            unit, edges = work[-1]
            step = next(edges, None)
            if step is not None:
                if step not in graph:
                    continue
                if step not in index:
                    index[step] = low[step] = len(index)
                    stack.append(step)
                    on_stack.add(step)
                    work.append((step, iter(sorted(graph[step]))))
                elif step in on_stack:
                    low[unit] = min(low[unit], index[step])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[unit])
            if low[unit] == index[unit]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == unit:
                        break
                if len(group) > 1:
                    circles.append(sorted(group))
    return circles


# Circles of units (a header and its source) inside the launcher allowed to stand, each exactly
# as it is: none is left, so any circle fails the check.
LAUNCHER_KNOWN_CIRCLES = []


def launcher_circle_faults(circles):
    return [f"launcher: a new unit circle of {len(circle)}: {', '.join(circle)}"
            for circle in circles if circle not in LAUNCHER_KNOWN_CIRCLES]


def linked_libraries(cmake_text):
    """Every library named in velmora_module and target_link_libraries calls, per target."""
    links = []
    for call in re.findall(r"(?:velmora_module|target_link_libraries)\(([^)]*)\)", cmake_text):
        words = [w for w in call.split() if not w.startswith("$")]
        links += [w for w in words[1:] if w not in ("PUBLIC", "PRIVATE", "INTERFACE")]
    return links


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    folders = module_order(root)
    floor = {module_name(f): i for i, f in enumerate(folders)}
    owner = libraries_of(root, folders)
    # Folders that hold modules but are missing from the order would escape the check.
    for src in sorted((root / "src").iterdir()):
        holds_sources = src.is_dir() and any(p.suffix in SOURCE_SUFFIXES for p in src.rglob("*"))
        if holds_sources and src.name not in floor:
            print(f"check_layers: src/{src.name} is not in the module order of CMakeLists.txt")
            return 1

    faults = []
    uses = {name: set() for name in floor}
    for folder in folders:
        name = module_name(folder)
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES:
                continue
            for line_no, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                match = re.match(r'\s*#\s*include\s+"([^"/]+)/', line)
                if not match or match.group(1) not in floor or match.group(1) == name:
                    continue
                used = match.group(1)
                uses[name].add(used)
                if floor[used] > floor[name]:
                    faults.append(f"{path.relative_to(root)}:{line_no}: {name} includes {used}, a floor above it")
        cmake = root / folder / "CMakeLists.txt"
        if cmake.exists():
            for library in linked_libraries(cmake.read_text()):
                used = owner.get(library)
                if used is None or used == name:
                    continue
                uses[name].add(used)
                if floor[used] > floor[name]:
                    faults.append(f"{cmake.relative_to(root)}: {name} links {library} ({used}), a floor above it")

    faults += launcher_floor_faults(root)
    circles = unit_circles(include_graph(root, ["launcher"]))
    faults += launcher_circle_faults(circles)

    for name in floor:
        below = sorted(uses[name], key=floor.get)
        print(f"{floor[name] + 1:2}. {name}: {', '.join(below) if below else '-'}")
    print("launcher floors: " + " < ".join(" + ".join(floor) for floor in LAUNCHER_FLOORS))
    print(f"launcher unit circles: {len(circles)}" +
          "".join(f"\n  {len(circle)}: {', '.join(circle)}" for circle in circles))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
