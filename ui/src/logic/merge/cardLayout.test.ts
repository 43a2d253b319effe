import { describe, expect, it } from 'vitest'
import {
  CARD_GAP,
  CARD_HEADER_HEIGHT,
  CARD_ROW_HEIGHT,
  PANE_PADDING,
  cardHeight,
  cardRowWindow,
  cardsInView,
  layoutCards,
  scrollTopForCard,
} from './cardLayout'

describe('card layout', () => {
  const rows = [2, 300_000, 0, 5]
  const layout = layoutCards(rows)

  it('stacks the cards with the gaps between and the padding around them', () => {
    expect(layout.tops[0]).toBe(PANE_PADDING)
    expect(layout.tops[1]).toBe(PANE_PADDING + cardHeight(2) + CARD_GAP)
    expect(layout.tops[3]).toBe(layout.tops[2] + cardHeight(0) + CARD_GAP)
    expect(layout.totalHeight).toBe(layout.tops[3] + cardHeight(5) + PANE_PADDING)
  })

  it('builds only the cards near the viewport', () => {
    expect(cardsInView(layout, 0, 600)).toEqual([0, 1])
    // deep inside the long card, nothing else is near
    expect(cardsInView(layout, layout.tops[1] + 100_000 * CARD_ROW_HEIGHT, 600)).toEqual([1])
    // at the end of the long card the two short ones follow
    expect(cardsInView(layout, layout.totalHeight - 600, 600)).toEqual([1, 2, 3])
    expect(cardsInView(layoutCards([]), 0, 600)).toEqual([])
  })

  it('builds only the rows of a long card that are in view', () => {
    const scrollTop = layout.tops[1] + CARD_HEADER_HEIGHT + 1 + 150_000 * CARD_ROW_HEIGHT
    const window = cardRowWindow(layout, 1, rows[1], scrollTop, 600)
    expect(window.startIndex).toBe(150_000 - 12)
    expect(window.count).toBeLessThan(60)
    expect(cardRowWindow(layout, 0, rows[0], scrollTop, 600).count).toBe(0)
  })

  it('scrolls a card to the top of the viewport', () => {
    expect(scrollTopForCard(layout, 0)).toBe(0)
    expect(scrollTopForCard(layout, 3)).toBe(layout.tops[3] - PANE_PADDING)
  })
})
