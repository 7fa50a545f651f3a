// Dialogs and amounts on a 1366×768 screen, in both languages: the intake's
// buttons in view, our own messages for an empty form, amounts left to right,
// the question before typed data is thrown away, focus kept inside.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, screenshot, startReadyProgram } from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const NBSP = '\u00A0';
const SCREEN = { width: 1366, height: 768 };

const TEXTS = {
  fr: {
    newRepair: 'Nouvelle réparation', create: 'Créer le dossier', keep: 'Continuer la saisie', discard: 'Abandonner',
    question: 'Abandonner les modifications ?',
    empty: ['Indiquez le modèle du téléphone.', 'Indiquez la panne.', 'Choisissez le réparateur qui prend le téléphone.'],
  },
  ar: {
    newRepair: 'تصليح جديد', create: 'إنشاء الملف', keep: 'مواصلة الإدخال', discard: 'تخلَّ عنها',
    question: 'التخلّي عن التعديلات؟',
    empty: ['أدخل طراز الهاتف.', 'أدخل العطل.', 'اختر المصلّح الذي يتكفّل بالهاتف.'],
  },
};

async function openIn(program, lang, hash = '#/reparations') {
  const page = await openPage(browser, `${program.url}${hash}`, SCREEN);
  await page.locator('main [data-page]').waitFor();
  if (lang !== 'fr') {
    await page.evaluate((l) => localStorage.setItem('norvane.lang', l), lang);
    await page.reload();
    await page.locator(`html[lang="${lang}"]`).waitFor({ state: 'attached' });
    await page.locator('main [data-page]').waitFor();
  }
  return page;
}

async function openIntake(page, lang) {
  await page.getByRole('button', { name: TEXTS[lang].newRepair }).first().click();
  const dialog = page.getByRole('dialog');
  await dialog.locator('[name=deviceModel]').waitFor();
  return dialog;
}

// Whether the element is on screen and is what a click at its centre reaches.
const reachable = (locator) => locator.evaluate((el) => {
  const r = el.getBoundingClientRect();
  const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
  return r.top >= 0 && r.bottom <= window.innerHeight && (hit === el || el.contains(hit));
});

for (const lang of ['fr', 'ar']) {
  describe(`the intake dialog at 1366×768 (${lang})`, () => {
    it('keeps its buttons in view and answers an empty submit with our messages', async () => {
      const program = await startReadyProgram();
      try {
        const page = await openIn(program, lang);
        const dialog = await openIntake(page, lang);
        const create = dialog.getByRole('button', { name: TEXTS[lang].create });
        assert.equal(await reachable(create), true);
        // The body is what scrolls; scrolled to its end the buttons stay put.
        await dialog.getByTestId('dialog-body').evaluate((el) => { el.scrollTop = el.scrollHeight; });
        assert.equal(await reachable(create), true);
        await screenshot(page, `intake-768-${lang}`);

        let posted = false;
        page.on('request', (r) => { if (r.method() === 'POST' && r.url().endsWith('/api/repairs')) posted = true; });
        await create.click();
        await dialog.getByTestId('field-message').nth(2).waitFor();
        assert.deepEqual(await dialog.getByTestId('field-message').allTextContents(), TEXTS[lang].empty);
        // The browser's own bubble would leave the form unsent with a message on the field.
        assert.equal(await dialog.locator('[name=deviceModel]').evaluate((el) => el === document.activeElement), true);
        assert.equal(await dialog.locator('form').evaluate((f) => f.noValidate), true);
        assert.equal(posted, false);
        await screenshot(page, `intake-messages-${lang}`);
        assert.deepEqual(page.errors ?? [], []);
      } finally {
        await program.stop();
      }
    });

    it('shows an amount typed "8500" as "8 500", left to right, in figures of one width', async () => {
      const program = await startReadyProgram();
      try {
        const page = await openIn(program, lang);
        const dialog = await openIntake(page, lang);
        for (const name of ['price', 'deposit', 'partCost']) {
          const input = dialog.locator(`[name=${name}]`);
          await input.pressSequentially('8500');
          await input.press('Tab');
          assert.equal(await input.inputValue(), `8${NBSP}500`);
          const style = await input.evaluate((el) => {
            const s = getComputedStyle(el);
            return { direction: s.direction, numeric: s.fontVariantNumeric, align: s.textAlign };
          });
          assert.deepEqual(style, { direction: 'ltr', numeric: 'tabular-nums', align: lang === 'ar' ? 'right' : 'start' });
        }
        // The groups as laid out: "8" ends before "500" starts, whatever the page's direction.
        const order = await dialog.locator('[name=price]').evaluate((input) => {
          const probe = document.createElement('div');
          const s = getComputedStyle(input);
          probe.style.cssText = `position:fixed;top:0;left:0;font:${s.font};direction:${s.direction};unicode-bidi:${s.unicodeBidi};white-space:pre`;
          const [a, b] = input.value.split('\u00A0');
          probe.append(a, '\u00A0', b);
          document.body.append(probe);
          const range = document.createRange();
          const box = (node) => { range.selectNodeContents(node); return range.getBoundingClientRect(); };
          const first = box(probe.childNodes[0]);
          const last = box(probe.childNodes[2]);
          probe.remove();
          return { firstRight: first.right, lastLeft: last.left };
        });
        assert.ok(order.firstRight < order.lastLeft, JSON.stringify(order));
        await screenshot(page, `intake-amounts-${lang}`);
      } finally {
        await program.stop();
      }
    });

    it('asks before throwing typed fields away, on Escape and on a press outside', async () => {
      const program = await startReadyProgram();
      try {
        const page = await openIn(program, lang);
        const dialog = await openIntake(page, lang);
        await dialog.locator('[name=deviceModel]').fill('iPhone 12');
        await dialog.locator('[name=customerName]').fill('Amine');
        await page.keyboard.press('Escape');
        const question = page.getByRole('alertdialog');
        await question.getByText(TEXTS[lang].question).waitFor();
        await screenshot(page, `discard-question-${lang}`);
        // Escape on the question only closes the question.
        await page.keyboard.press('Escape');
        await question.waitFor({ state: 'detached' });
        assert.equal(await dialog.locator('[name=deviceModel]').inputValue(), 'iPhone 12');

        await page.mouse.click(8, 8);
        await question.waitFor();
        await question.getByRole('button', { name: TEXTS[lang].keep }).click();
        await question.waitFor({ state: 'detached' });
        assert.equal(await dialog.locator('[name=customerName]').inputValue(), 'Amine');

        await page.mouse.click(8, 8);
        await question.getByRole('button', { name: TEXTS[lang].discard }).click();
        await dialog.waitFor({ state: 'detached' });
        assert.equal(await page.getByRole('alertdialog').count(), 0);
      } finally {
        await program.stop();
      }
    });

    it('keeps Tab and Shift+Tab inside the dialog', async () => {
      const program = await startReadyProgram();
      try {
        const page = await openIn(program, lang);
        const dialog = await openIntake(page, lang);
        const inside = () => dialog.evaluate((el) => el.contains(document.activeElement));
        const seen = new Set();
        for (let i = 0; i < 30; i += 1) {
          await page.keyboard.press('Tab');
          assert.equal(await inside(), true, `Tab ${i + 1} left the dialog`);
          seen.add(await page.evaluate(() => document.activeElement.name || document.activeElement.textContent));
        }
        assert.ok(seen.has('deviceModel') && seen.has(TEXTS[lang].create), [...seen].join(', '));
        await dialog.locator('[name=deviceModel]').focus();
        for (let i = 0; i < 30; i += 1) {
          await page.keyboard.press('Shift+Tab');
          assert.equal(await inside(), true, `Shift+Tab ${i + 1} left the dialog`);
        }
      } finally {
        await program.stop();
      }
    });
  });
}

describe('the repair panel', () => {
  it('asks before Escape throws the details edits away; Escape closes only the newest layer', async () => {
    const program = await startReadyProgram();
    try {
      await program.api('/store/profile', { method: 'PATCH', body: { technicians: ['Karim'] } });
      const made = await program.api('/repairs', {
        method: 'POST', body: { deviceModel: 'Galaxy A52', issue: 'Batterie', technicianName: 'Karim', price: 9000 },
      });
      assert.equal(made.status, 201);
      const page = await openIn(program, 'fr');
      await page.getByTestId('board-card').filter({ hasText: made.body.reference }).click();
      const drawer = page.getByRole('dialog').filter({ has: page.getByTestId('details-card') });
      await drawer.getByTestId('details-card').getByText('Batterie').waitFor();

      // The amount's separator is drawn wide enough to be seen.
      const gap = await drawer.getByTestId('billed-tile').locator('.ltr-num').evaluate((el) => {
        const width = (text) => {
          const copy = el.cloneNode();
          copy.textContent = text;
          copy.style.position = 'absolute';
          el.parentElement.append(copy);
          const w = copy.getBoundingClientRect().width;
          copy.remove();
          return w;
        };
        const size = parseFloat(getComputedStyle(el).fontSize);
        return { text: el.textContent, gap: (width(el.textContent) - width(el.textContent.replaceAll('\u00A0', ''))) / size };
      });
      assert.equal(gap.text, `9${NBSP}000 DA`);
      assert.ok(gap.gap > 0.2, JSON.stringify(gap));

      // A menu open in the panel takes the Escape; the panel stays.
      await drawer.getByRole('button', { name: 'Changer le statut' }).click();
      await page.getByRole('menu').waitFor();
      await page.keyboard.press('Escape');
      await page.getByRole('menu').waitFor({ state: 'detached' });
      assert.equal(await drawer.count(), 1);

      await drawer.getByTestId('details-card').getByRole('button', { name: 'Modifier' }).click();
      await drawer.locator('[name=deviceModel]').fill('Galaxy A53');
      await page.keyboard.press('Escape');
      const question = page.getByRole('alertdialog');
      await question.getByText('Abandonner les modifications ?').waitFor();
      await page.keyboard.press('Escape');
      await question.waitFor({ state: 'detached' });
      assert.equal(await drawer.locator('[name=deviceModel]').inputValue(), 'Galaxy A53');

      // Tab stays in the panel too.
      for (let i = 0; i < 40; i += 1) {
        await page.keyboard.press('Tab');
        assert.equal(await drawer.evaluate((el) => el.contains(document.activeElement)), true, `Tab ${i + 1} left the panel`);
      }

      await page.keyboard.press('Escape');
      await question.getByRole('button', { name: 'Abandonner' }).click();
      await drawer.waitFor({ state: 'detached' });
      assert.equal((await program.api(`/repairs/${made.body.id}`)).body.deviceModel, 'Galaxy A52');
      assert.deepEqual(page.errors ?? [], []);
    } finally {
      await program.stop();
    }
  });
});
