// The pickup dialog, the deposit ticket's figures and layout, and the status
// menu's keys, through the real program in both languages.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, startReadyProgram } from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const NBSP = '\u00A0';

async function createRepairs(program, count, make = () => ({})) {
  const made = [];
  for (let i = 0; i < count; i += 1) {
    const r = await program.api('/repairs', {
      method: 'POST',
      body: { deviceModel: `Model ${i}`, issue: 'Flash', technicianName: 'Karim', customerPhone: `05500000${String(i).padStart(2, '0')}`, ...make(i) },
    });
    assert.equal(r.status, 201, JSON.stringify(r.body));
    made.push(r.body);
  }
  return made;
}

const card = (page, ref) => page.getByTestId('board-card').filter({ hasText: ref });

describe('pickup, ticket and status menu', () => {
  // A real print dialog would hold the test: each print records what the
  // printed document holds, then ends as a browser's dialog does.
  const stubPrint = (page) => page.context().addInitScript(() => {
    window.print = () => {
      (window.top.printed ??= []).push({
        text: document.body.innerText,
        dir: document.documentElement.dir,
        // Label, value, and the right edges of the value's text, its cell and the label.
        rows: [...document.querySelectorAll('.row')].map((row) => [
          row.querySelector('.l').textContent,
          row.querySelector('.v').textContent,
          ...['.v bdi', '.v', '.l'].map((q) => Math.round(row.querySelector(q).getBoundingClientRect().right)),
        ]),
      });
      window.dispatchEvent(new Event('afterprint'));
    };
  });

  for (const { lang, print, price, deposit, balance, showQuote } of [
    { lang: 'fr', print: 'Imprimer le ticket', price: 'Devis', deposit: 'Acompte versé', balance: 'Reste à payer', showQuote: true },
    { lang: 'ar', print: 'طباعة الوصل', price: 'السعر', deposit: 'التسبيق المدفوع', balance: 'الباقي للدفع', showQuote: true },
    { lang: 'fr', print: 'Imprimer le ticket', price: 'Devis', deposit: 'Acompte versé', balance: 'Reste à payer', showQuote: false },
    { lang: 'ar', print: 'طباعة الوصل', price: 'السعر', deposit: 'التسبيق المدفوع', balance: 'الباقي للدفع', showQuote: false },
  ]) {
    it(`${lang}: the ticket prints the deposit${showQuote ? ', the quote and the balance' : ' only, the quote being hidden'}, a 24-hour date, a grouped phone, every value on the right`, async () => {
      const program = await startReadyProgram();
      try {
        await program.api('/store/profile', { method: 'PATCH', body: { storeName: 'Atelier', showQuoteToCustomer: showQuote } });
        const [made] = await createRepairs(program, 1, () => ({ customerName: 'أمين', customerPhone: '0551234567', price: 28000, deposit: 1000 }));
        const page = await openPage(browser, `${program.url}#/historique`);
        await stubPrint(page);
        await page.evaluate((l) => localStorage.setItem('norvane.lang', l), lang);
        await page.reload();
        await page.getByTestId('repair-row').first().click();
        await page.getByRole('button', { name: print }).click();
        await page.waitForFunction(() => window.printed?.length === 1);
        const [doc] = await page.evaluate(() => window.printed);
        assert.equal(doc.dir, lang === 'ar' ? 'rtl' : 'ltr');
        const rows = Object.fromEntries(doc.rows.map(([label, value]) => [label, value.replace(/\s/g, ' ')]));
        assert.equal(rows[deposit], '1 000 DA', JSON.stringify(rows));
        assert.equal(rows[price], showQuote ? '28 000 DA' : undefined);
        assert.equal(rows[balance], showQuote ? '27 000 DA' : undefined);
        if (!showQuote) assert.ok(!/28.000|27.000/.test(doc.text), doc.text);
        assert.ok(Object.values(rows).includes('0551 23 45 67'), JSON.stringify(rows));
        const shopTime = new Intl.DateTimeFormat('fr-DZ', {
          timeZone: 'Africa/Algiers', day: '2-digit', month: '2-digit', year: 'numeric', hour: '2-digit', minute: '2-digit', hourCycle: 'h23',
        }).format(new Date(made.createdAt)).replace(',', '').replace(/\s+/g, ' ');
        assert.ok(Object.values(rows).includes(shopTime), `${shopTime} in ${JSON.stringify(rows)}`);
        assert.match(shopTime, /^\d{2}\/\d{2}\/\d{4} \d{2}:\d{2}$/);
        // The values make one column, each right-aligned in it whatever its
        // script: on the right of the page in French, next to the labels in Arabic.
        const [[, , , cell0]] = doc.rows;
        for (const [label, , text, cell, labelRight] of doc.rows) {
          assert.ok(Math.abs(text - cell) <= 1, `${label}: its value ends ${cell - text}px before the right of its cell`);
          assert.ok(Math.abs(cell - cell0) <= 1, `${label}: its value cell ends at ${cell}, not ${cell0}`);
          if (lang === 'ar') assert.ok(labelRight > cell, `${label}: the label is right of its value`);
          else assert.ok(labelRight < cell, `${label}: the label is left of its value`);
        }
      } finally {
        await program.stop();
      }
    });
  }

  for (const { lang, title, no, record, without, needAmount, question, figures } of [
    {
      lang: 'fr', title: 'Remise au client', no: 'Non, pas en totalité', record: 'Encaisser et remettre', without: 'Remettre sans paiement',
      needAmount: 'Saisissez le montant reçu, ou choisissez « Remettre sans paiement ».',
      question: `Le client a-t-il payé le reste (27${NBSP}000 DA) ?`,
      figures: [`28${NBSP}000 DA`, `1${NBSP}000 DA`, `27${NBSP}000 DA`],
    },
    {
      lang: 'ar', title: 'تسليم للزبون', no: 'لا، ليس بالكامل', record: 'تسجيل الدفع والتسليم', without: 'التسليم بدون دفع',
      needAmount: 'أدخل المبلغ المستلم، أو اختر «التسليم بدون دفع».',
      question: `هل دفع الزبون المبلغ المتبقي (27${NBSP}000 د.ج)؟`,
      figures: [`28${NBSP}000 د.ج`, `1${NBSP}000 د.ج`, `27${NBSP}000 د.ج`],
    },
  ]) {
    it(`${lang}: a pickup after a 1 000 DA deposit adds the cash received to it, and hands back unpaid only when chosen`, async () => {
      const program = await startReadyProgram();
      try {
        const made = await createRepairs(program, 2, () => ({ price: 28000, deposit: 1000 }));
        for (const r of made) {
          const done = await program.api(`/repairs/${r.id}/status`, { method: 'POST', body: { status: 'COMPLETED' } });
          assert.equal(done.status, 200, JSON.stringify(done.body));
        }
        const page = await openPage(browser, `${program.url}#/reparations`);
        await page.evaluate((l) => localStorage.setItem('norvane.lang', l), lang);
        await page.reload();
        const [paying, unpaid] = made;
        const pickup = page.getByRole('dialog', { name: title });
        const flat = (t) => t.replace(/[\u2066-\u2069]/g, '').replace(/\s/g, ' ');

        // The figures and the question; Escape leaves everything as it was.
        await card(page, paying.reference).getByTestId('next-step').click();
        await pickup.getByTestId('pickup-due').waitFor();
        const shown = await Promise.all(['pickup-price', 'pickup-paid', 'pickup-due'].map((id) => pickup.getByTestId(id).locator('dd').textContent()));
        assert.deepEqual(shown.map(flat), figures.map(flat));
        assert.equal(flat(await pickup.getByTestId('pickup-question').textContent()), flat(question));
        await page.keyboard.press('Escape');
        await pickup.waitFor({ state: 'detached' });

        // "No", then Enter on the empty field: refused, nothing recorded.
        await card(page, paying.reference).getByTestId('next-step').click();
        await pickup.getByRole('button', { name: no }).click();
        const received = pickup.locator('[name=pickupReceived]');
        await received.press('Enter');
        assert.equal(flat(await pickup.getByRole('alert').textContent()), flat(needAmount));
        let now = (await program.api(`/repairs/${paying.id}`)).body;
        assert.deepEqual([now.status, now.amountPaid], ['COMPLETED', 1000]);

        // 5 000 received now: paid becomes 1 000 + 5 000.
        await received.fill('5000');
        await pickup.getByRole('button', { name: record }).click();
        await card(page, paying.reference).waitFor({ state: 'detached' });
        now = (await program.api(`/repairs/${paying.id}`)).body;
        assert.deepEqual([now.status, now.amountPaid, now.balance, now.payments.map((p) => p.amount)], ['PICKED_UP', 6000, 22000, [1000, 5000]]);

        // The explicit hand-back without payment keeps the deposit.
        await card(page, unpaid.reference).getByTestId('next-step').click();
        await pickup.getByRole('button', { name: no }).click();
        await pickup.getByRole('button', { name: without }).click();
        await card(page, unpaid.reference).waitFor({ state: 'detached' });
        now = (await program.api(`/repairs/${unpaid.id}`)).body;
        assert.deepEqual([now.status, now.amountPaid, now.balance], ['PICKED_UP', 1000, 27000]);
        assert.deepEqual(page.errors ?? [], []);
      } finally {
        await program.stop();
      }
    });
  }

  for (const lang of ['fr', 'ar']) {
    it(`${lang}: the status menu opened on a half-visible button of the scrolled list stays open, follows it and obeys the keys`, async () => {
      const program = await startReadyProgram();
      try {
        await createRepairs(program, 25);
        const page = await openPage(browser, `${program.url}#/historique`, { width: 1280, height: 600 });
        await page.evaluate((l) => localStorage.setItem('norvane.lang', l), lang);
        await page.reload();
        const rows = page.getByTestId('repair-row');
        await rows.nth(24).waitFor();
        const label = lang === 'ar' ? 'تغيير الحالة' : 'Changer le statut';
        const menu = page.getByRole('menu');
        for (let round = 0; round < 8; round += 1) {
          const chevron = rows.nth(6 + round * 2).getByRole('button', { name: label });
          // Scroll whatever scrolls until the chevron is cut in half by the bottom edge.
          await chevron.evaluate((el) => {
            const scroller = (() => {
              for (let p = el.parentElement; p; p = p.parentElement) {
                const y = getComputedStyle(p).overflowY;
                if ((y === 'auto' || y === 'scroll') && p.scrollHeight > p.clientHeight) return p;
              }
              return document.scrollingElement;
            })();
            const r = el.getBoundingClientRect();
            const bottom = scroller === document.scrollingElement ? window.innerHeight : scroller.getBoundingClientRect().bottom;
            scroller.scrollTop += r.top + r.height / 2 - bottom;
          });
          const cut = await chevron.evaluate((el) => {
            const r = el.getBoundingClientRect();
            return r.top < window.innerHeight && r.bottom > window.innerHeight;
          });
          assert.ok(cut, `round ${round}: the button is half visible`);
          await chevron.click();
          await menu.waitFor();
          // Let every scroll the press caused arrive.
          await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r)))));
          assert.equal(await menu.count(), 1, `round ${round}: the menu stayed open`);
          const [b, m] = [await chevron.boundingBox(), await menu.boundingBox()];
          const gap = m.y >= b.y ? m.y - (b.y + b.height) : b.y - (m.y + m.height);
          assert.ok(Math.abs(gap - 4) <= 1, `round ${round}: the menu sits by its button (gap ${gap})`);
          assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('role')), 'menuitem');
          const first = await page.evaluate(() => document.activeElement.dataset.status);
          await page.keyboard.press('ArrowDown');
          assert.equal(await menu.count(), 1, `round ${round}: ArrowDown keeps the menu`);
          assert.notEqual(await page.evaluate(() => document.activeElement.dataset.status), first);
          await page.keyboard.press('Escape');
          await menu.waitFor({ state: 'detached' });
        }
        // The user's own wheel closes it.
        const chevron = rows.nth(2).getByRole('button', { name: label });
        await chevron.click();
        await menu.waitFor();
        await page.mouse.move(10, 300);
        await page.mouse.wheel(0, 200);
        await menu.waitFor({ state: 'detached' });
        assert.deepEqual(page.errors ?? [], []);
      } finally {
        await program.stop();
      }
    });
  }
});
