#!/usr/bin/python3
# Ansible module: a Tavora distribution medium installed into (or removed from) a Windows
# environment, idempotently, through `tavora install` and `tavora uninstall`.

DOCUMENTATION = r"""
---
module: tavora_install
short_description: Install or remove a program from a distribution medium with Tavora
description:
  - Installs a distribution medium (disk.001, disk.002, ...) into a Windows environment (a
    Tavora root or a Wine prefix) with C(tavora install), or removes a registered installation
    with C(tavora uninstall).
  - Idempotent. An intact installation of the same title in the same folder is left alone and
    reported unchanged. A title registered in another folder makes the task fail.
  - Supports check mode. It plans with C(--dry-run) and writes nothing.
options:
  medium:
    description: The medium's folder or its disk.001. Required with I(state=present).
    type: path
  root:
    description: The Windows environment (a Tavora root or a Wine prefix); the default is tavora's own.
    type: path
  state:
    description: C(present) installs the medium; C(absent) removes the installation of I(title).
    type: str
    choices: [present, absent]
    default: present
  title:
    description: The title of the installation. Required with I(state=absent). With
      I(state=present), the medium's title must match it.
    type: str
  dest:
    description: The installation folder, as a Windows path (C:\Games\Orrery).
    type: str
  answers:
    description: A file of recorded answers (tavora install --record, setup --record).
    type: path
  accept_license:
    description: Accept the licence that comes with the medium.
    type: bool
    default: false
  tavora:
    description: The tavora program.
    type: path
    default: tavora
"""

EXAMPLES = r"""
- name: Orrery installed in the Wine prefix
  tavora_install:
    medium: /srv/media/orrery
    root: /home/pupil/.wine
    accept_license: true

- name: Orrery removed
  tavora_install:
    title: Orrery Star Atlas 2.1
    root: /home/pupil/.wine
    state: absent
"""

RETURN = r"""
title:
  description: The installation's title.
  type: str
  returned: when known
destination:
  description: The installation folder.
  type: str
  returned: state=present
result:
  description: The JSON document tavora printed.
  type: dict
  returned: always
"""

import json

from ansible.module_utils.basic import AnsibleModule


def run_tavora(module, args):
    params = module.params
    command = [params["tavora"]]
    if params["root"]:
        command += ["--root", params["root"]]
    command += args
    rc, out, err = module.run_command(command)
    try:
        result = json.loads(out) if out.strip() else {}
    except ValueError:
        module.fail_json(msg="tavora printed no JSON document", rc=rc, stdout=out, stderr=err)
    return rc, result, err


def installed_titles(module):
    rc, listing, err = run_tavora(module, ["installed", "--json"])
    if rc != 0:
        module.fail_json(msg="tavora installed failed: %s" % (err.strip() or listing.get("error")), rc=rc)
    return [item.get("title") for item in listing]


def fail(module, what, rc, result, err):
    message = result.get("error") or err.strip() or "exit code %d" % rc
    module.fail_json(msg="%s: %s" % (what, message), rc=rc, result=result)


def present(module):
    params = module.params
    if not params["medium"]:
        module.fail_json(msg="state=present needs medium")
    args = ["install", params["medium"], "--json", "--batch"]
    if params["dest"]:
        args += ["--dest", params["dest"]]
    if params["answers"]:
        args += ["--answers", params["answers"]]
    if params["accept_license"]:
        args.append("--accept-license")
    if module.check_mode:
        args.append("--dry-run")
    rc, result, err = run_tavora(module, args)
    if params["title"] and result.get("title") and result["title"] != params["title"]:
        module.fail_json(msg="the medium installs %s, not %s" % (result["title"], params["title"]), result=result)
    if rc not in (0, 3):
        fail(module, "tavora install", rc, result, err)
    warnings = [p.get("path", "") + ": " + p.get("message", "") if isinstance(p, dict) else str(p)
                for p in result.get("problems", [])]
    module.exit_json(changed=bool(result.get("changed", True)), title=result.get("title"),
                     destination=result.get("destination"), result=result, warnings=warnings)


def absent(module):
    title = module.params["title"]
    if not title:
        module.fail_json(msg="state=absent needs title")
    if title not in installed_titles(module):
        module.exit_json(changed=False, title=title, result={})
    args = ["uninstall", title, "--json", "--yes-all", "--batch"]
    if module.check_mode:
        args.append("--dry-run")
    rc, result, err = run_tavora(module, args)
    if rc not in (0, 3):
        fail(module, "tavora uninstall", rc, result, err)
    warnings = [str(p) for p in result.get("problems", [])]
    module.exit_json(changed=True, title=title, result=result, warnings=warnings)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            medium=dict(type="path"),
            root=dict(type="path"),
            state=dict(type="str", choices=["present", "absent"], default="present"),
            title=dict(type="str"),
            dest=dict(type="str"),
            answers=dict(type="path"),
            accept_license=dict(type="bool", default=False),
            tavora=dict(type="path", default="tavora"),
        ),
        supports_check_mode=True,
    )
    if module.params["state"] == "present":
        present(module)
    else:
        absent(module)


if __name__ == "__main__":
    main()
